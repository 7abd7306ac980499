// Cross-section sets: every item is a property dataset in one of the
// container's subgroups (or in a numbered child of one); the named
// operations are generated from the item tables of xmdf_families.h.
#include "xmdf/xmdf_families.h"
#include "xmdf/xmdf_private.h"

#include <algorithm>
#include <cstring>

namespace vrx {

namespace {

// Address of one item inside the container. With `child` null the item sits directly in `parent`
// and `index` is ignored; otherwise the number is joined to the prefix, so {"LineProperties",
// "Material Enums", 2} means the group "Material Enums2" inside "LineProperties".
struct Place {
  const char* parent;
  const char* child;  // prefix of the numbered child, or nullptr
  int index;
};

// The group holding an item: the parent subgroup or its numbered child.
class ItemGroup {
 public:
  // Opens the parent first and then, if a child is named, the child through it. The status begins
  // as an error and turns to 1 only when the group the item needs is open, so each early return
  // leaves a failure behind.
  ItemGroup(hid_t xsecs, const Place& p) {
    parent_.reset(xfpGroupOpenQuiet(xsecs, p.parent));
    if (!parent_.ok()) return;
    if (!p.child) {
      status_ = 1;
      return;
    }
    // A negative index fails here, before a name such as "Material Enums-1" could be built and
    // looked up.
    if (p.index < 0) return;
    child_.reset(xfpGroupOpenQuiet(parent_, std::string(p.child) + std::to_string(p.index)));
    if (child_.ok()) status_ = 1;
  }
  int status() const { return status_; }
  // Falls back to the parent when no child is open, which is also the state after a child failed
  // to open. Check `status()` first, or an item meant for a numbered child would go into its
  // parent. The id belongs to the handles of this object, so use it only while the object lives.
  hid_t get() const { return child_.ok() ? child_.get() : parent_.get(); }

 private:
  XfpHandle parent_, child_;
  int status_ = XMDF_ERR_GENERIC;
};

// The overloads of `prop_write` and `prop_read` let the templates below choose the int or double
// property call from the element type. Another item type in the tables needs its own pair here.
int prop_write(hid_t g, const char* name, std::span<const int> v, int level) {
  return xfaPropWriteInt(g, name, static_cast<int>(v.size()), v.data(), level);
}
int prop_write(hid_t g, const char* name, std::span<const double> v, int level) {
  return xfaPropWriteDouble(g, name, static_cast<int>(v.size()), v.data(), level);
}
int prop_read(hid_t g, const char* name, int n, int* v) { return xfaPropReadInt(g, name, n, v); }
int prop_read(hid_t g, const char* name, int n, double* v) { return xfaPropReadDouble(g, name, n, v); }

template <class T>
int write_numeric(hid_t xsecs, const Place& p, const char* name, std::span<const T> values, int level) {
  ItemGroup g(xsecs, p);
  if (g.status() < 0) return g.status();
  return prop_write(g.get(), name, values, level);
}

// A missing dataset is a failure; the output takes exactly the stored count.
template <class T>
int read_numeric(hid_t xsecs, const Place& p, const char* name, std::vector<T>& values) {
  ItemGroup g(xsecs, p);
  if (g.status() < 0) return g.status();
  int count = 0;
  // The stored count sizes the buffer, so the caller need not know the length beforehand.
  int st = xfaPropCount(g.get(), name, count);
  if (st < 0) return st;
  std::vector<T> buf(static_cast<std::size_t>(count));
  st = prop_read(g.get(), name, count, buf.data());
  // The result is moved out only after a successful read; on any failure the caller's vector keeps
  // its former contents.
  if (st >= 0) values = std::move(buf);
  return st;
}

// Packs the texts into one block of equally wide rows, each as wide as the longest text plus a
// terminator. For "ab" and "abcd" the length is 4, the rows are 5 bytes apart, the block has 10
// bytes and the second text starts at byte 5.
int write_text(hid_t xsecs, const Place& p, const char* name, std::span<const std::string> texts) {
  if (texts.empty()) return XMDF_ERR_NO_VALUES;
  ItemGroup g(xsecs, p);
  if (g.status() < 0) return g.status();
  std::size_t length = 0;
  for (const auto& t : texts) length = std::max(length, t.size());
  // Filling with zeros first pads the shorter texts and ends every row, since the copy below
  // brings no terminator of its own.
  std::vector<char> buf(texts.size() * (length + 1), '\0');
  for (std::size_t i = 0; i < texts.size(); ++i) std::memcpy(&buf[i * (length + 1)], texts[i].data(), texts[i].size());
  return xfaPropWriteStringArray(g.get(), name, static_cast<int>(texts.size()), static_cast<int>(length), buf.data());
}

int size_text(hid_t xsecs, const Place& p, const char* name, int& count, int& size) {
  ItemGroup g(xsecs, p);
  if (g.status() < 0) return g.status();
  return xfaPropStringInfo(g.get(), name, count, size);
}

int read_text(hid_t xsecs, const Place& p, const char* name, std::vector<std::string>& texts) {
  ItemGroup g(xsecs, p);
  if (g.status() < 0) return g.status();
  return xfpPropReadTexts(g.get(), name, texts);
}

// A one-value integer item (a count).
int write_single(hid_t xsecs, const Place& p, const char* name, int value, int level) {
  // The span points at the by-value parameter, which lives until this call returns.
  return write_numeric<int>(xsecs, p, name, std::span<const int>(&value, 1), level);
}
int read_single(hid_t xsecs, const Place& p, const char* name, int& value) {
  std::vector<int> v;
  int st = read_numeric(xsecs, p, name, v);
  if (st < 0) return st;
  // A dataset holding no value or several is not a count: it is refused and `value` stays as it
  // was.
  if (v.size() != 1) return XMDF_ERR_DSET;
  value = v[0];
  return st;
}

// Numbered children prefix0 .. prefix(count-1) of one subgroup.
int create_numbered(hid_t xsecs, const char* parent, const char* prefix, const char* type, int count) {
  XfpHandle p(xfpGroupOpenQuiet(xsecs, parent));
  if (!p.ok()) return XMDF_ERR_GENERIC;
  // A count of 0 creates nothing and still succeeds. Children numbered at or above `count` from an
  // earlier, larger call are not removed, and a failure midway leaves the children made before it.
  for (int i = 0; i < count; ++i) {
    hid_t g = -1;
    int st = xfpGroupByPath(p, std::string(prefix) + std::to_string(i), type, g);
    if (st < 0) return st;
    // Only the existence of the child matters here, so its id is closed at once, before the next
    // one is requested.
    xfpClose(g);
  }
  return 1;
}

}  // namespace

// Stores the count, then makes the numbered groups that the per-section items are opened in. A
// count of 2 gives children 0 and 1 in each of the three subgroups.
int xfaXsecCountWrite(hid_t xsecs, int count, int level) {
  if (count < 0) return XMDF_ERR_COUNT;
  int st = write_single(xsecs, {"XSECS", nullptr, 0}, "XSECS", count, level);
  if (st < 0) return st;
  // The first failure skips the remaining subgroups and is returned. The count is already stored
  // by then and is not rolled back.
  int made = create_numbered(xsecs, "CrossSectionGeometry", "CrossSectionGeometry", "GeomGroup", count);
  if (made >= 0) made = create_numbered(xsecs, "LineProperties", "LineProperties", "LineGroup", count);
  if (made >= 0) made = create_numbered(xsecs, "PointProperties", "PointProperties", "PointGroup", count);
  return made < 0 ? made : st;
}
int xfaXsecCountRead(hid_t xsecs, int& count) { return read_single(xsecs, {"XSECS", nullptr, 0}, "XSECS", count); }

// Makes the "Material Enums" children that the per-set calls open, so it has to run before
// `xfaXsecEnumCountWrite` for those sets: with a count of 3, sets 0 to 2 can be used.
int xfaXsecEnumSetCountWrite(hid_t xsecs, int count, int level) {
  if (count < 0) return XMDF_ERR_COUNT;
  int st = write_single(xsecs, {"LineProperties", nullptr, 0}, "Line Prop. Number", count, level);
  if (st < 0) return st;
  int made = create_numbered(xsecs, "LineProperties", "Material Enums", "LineGroup", count);
  return made < 0 ? made : st;
}
int xfaXsecEnumSetCountRead(hid_t xsecs, int& count) {
  return read_single(xsecs, {"LineProperties", nullptr, 0}, "Line Prop. Number", count);
}
// The set number picks the child group; a negative one, or one whose group does not open, returns
// the error from `ItemGroup` and writes nothing.
int xfaXsecEnumCountWrite(hid_t xsecs, int set, int count, int level) {
  return write_single(xsecs, {"LineProperties", "Material Enums", set}, "Number of Enums", count, level);
}
int xfaXsecEnumCountRead(hid_t xsecs, int set, int& count) {
  return read_single(xsecs, {"LineProperties", "Material Enums", set}, "Number of Enums", count);
}

// One table row yields both the writer and the reader, which keeps their group, dataset name and
// element type in step. The index is fixed at 0, so a row that names a child prefix always means
// child 0.
#define XMDF_DEFINE(Name, NAME, T, parent, child, dset)                                 \
  int xfaXsec##Name##Write(hid_t xsecs, std::span<const T> values, int level) {         \
    return write_numeric<T>(xsecs, {parent, child, 0}, dset, values, level);            \
  }                                                                                     \
  int xfaXsec##Name##Read(hid_t xsecs, std::vector<T>& values) {                        \
    return read_numeric<T>(xsecs, {parent, child, 0}, dset, values);                    \
  }
// The macro is undefined after each table because the next one redefines the same name with
// another signature: the numbered tables add an index or set argument, and the text tables add a
// size query and drop the compression level.
XMDF_XSEC_NUMERIC(XMDF_DEFINE)
#undef XMDF_DEFINE

#define XMDF_DEFINE(Name, NAME, T, parent, child, dset)                                        \
  int xfaXsec##Name##Write(hid_t xsecs, int index, std::span<const T> values, int level) {     \
    return write_numeric<T>(xsecs, {parent, child, index}, dset, values, level);               \
  }                                                                                            \
  int xfaXsec##Name##Read(hid_t xsecs, int index, std::vector<T>& values) {                    \
    return read_numeric<T>(xsecs, {parent, child, index}, dset, values);                       \
  }
XMDF_XSEC_NUMBERED(XMDF_DEFINE)
#undef XMDF_DEFINE

#define XMDF_DEFINE(Name, NAME, parent, child, dset)                                   \
  int xfaXsec##Name##Write(hid_t xsecs, std::span<const std::string> texts) {          \
    return write_text(xsecs, {parent, child, 0}, dset, texts);                         \
  }                                                                                    \
  int xfaXsec##Name##Read(hid_t xsecs, std::vector<std::string>& texts) {              \
    return read_text(xsecs, {parent, child, 0}, dset, texts);                          \
  }                                                                                    \
  int xfaXsec##Name##Size(hid_t xsecs, int& count, int& size) {                        \
    return size_text(xsecs, {parent, child, 0}, dset, count, size);                    \
  }
XMDF_XSEC_TEXT(XMDF_DEFINE)
#undef XMDF_DEFINE

#define XMDF_DEFINE(Name, NAME, parent, child, dset)                                       \
  int xfaXsec##Name##Write(hid_t xsecs, int set, std::span<const std::string> texts) {     \
    return write_text(xsecs, {parent, child, set}, dset, texts);                           \
  }                                                                                        \
  int xfaXsec##Name##Read(hid_t xsecs, int set, std::vector<std::string>& texts) {         \
    return read_text(xsecs, {parent, child, set}, dset, texts);                            \
  }                                                                                        \
  int xfaXsec##Name##Size(hid_t xsecs, int set, int& count, int& size) {                   \
    return size_text(xsecs, {parent, child, set}, dset, count, size);                      \
  }
XMDF_XSEC_NUMBERED_TEXT(XMDF_DEFINE)
#undef XMDF_DEFINE

}  // namespace vrx

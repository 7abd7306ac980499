// Metadata records: a descriptive record left in a file by other tools,
// rendered as one tagged text for display or export.
#include "xmdf/xmdf_families.h"
#include "xmdf/xmdf_private.h"

#include <cstdio>

namespace vrx {

namespace {

// Every text of a text-array property (none when it is missing).
std::vector<std::string> texts_of(hid_t g, const char* name) {
  // A missing property and a failed read both end as an empty list, and the clear drops texts
  // gathered before the failure. Callers thus need no error path.
  std::vector<std::string> out;
  if (!xfpDsetExists(g, name)) return out;
  XfpQuiet quiet;
  if (xfpPropReadTexts(g, name, out) < 0) out.clear();
  return out;
}

// Gives an empty string when there is no text, so a single-valued element is still written, as an
// empty tag pair.
std::string first_text(hid_t g, const char* name) {
  auto t = texts_of(g, name);
  return t.empty() ? std::string() : t[0];
}

// The value goes in unchanged, which lets section() pass a string of finished inner elements as
// the value of the outer tag.
void element(std::string& out, const char* tag, const std::string& value) {
  out += "<";
  out += tag;
  out += ">";
  out += value;
  out += "</";
  out += tag;
  out += ">";
}

// One section of the record: the elements that fill(group, out) renders from
// the subgroup, inside <tag>...</tag>.
template <class Fill>
int section(hid_t metadata, const char* subgroup, const char* tag, std::string& text, Fill fill) {
  // When the subgroup is missing, text keeps its old content. Otherwise it is replaced and not
  // extended, so callers may reuse one string for several sections.
  XfpHandle g(xfpGroupOpenQuiet(metadata, subgroup));
  if (!g.ok()) return XMDF_ERR_GENERIC;
  std::string inner;
  fill(g.get(), inner);
  text.clear();
  element(text, tag, inner);
  return 1;
}

}  // namespace

// Each pair holds the stored property name and the tag it is shown under. The order of the table
// is the order of the output.
int xfaMetadataProfileText(hid_t metadata, std::string& text) {
  static constexpr const char* items[8][2] = {
      {"Address", "address"}, {"Address Type", "addresstype"}, {"Contact Person", "contactperson"},
      {"Contact Position", "contactposition"}, {"Email", "email"}, {"Fax", "fax"},
      {"Organization", "organization"}, {"Phone", "phone"}};
  return section(metadata, "Profile", "profile", text, [](hid_t g, std::string& out) {
    for (const auto& item : items) element(out, item[1], first_text(g, item[0]));
  });
}

int xfaMetadataSourceText(hid_t metadata, std::string& text) {
  return section(metadata, "Source", "source", text, [](hid_t g, std::string& out) {
    // Repeated values give one element each and none at all when the property is missing, unlike
    // userdefined, which is written in every case.
    for (const auto& v : texts_of(g, "Generated Values")) element(out, "generatedvalue", v);
    element(out, "userdefined", first_text(g, "User Defined"));
  });
}

int xfaMetadataSpatialText(hid_t metadata, std::string& text) {
  static constexpr const char* items[4][2] = {
      {"Bottom Bound", "bottombound"}, {"Left Bound", "leftbound"}, {"Right Bound", "rightbound"},
      {"Top Bound", "topbound"}};
  return section(metadata, "Spatial", "spatial", text, [](hid_t g, std::string& out) {
    for (const auto& item : items) {
      std::string value;  // a missing bound leaves the tag pair empty
      double v = 0;
      if (xfpDsetExists(g, item[0]) && xfaPropReadDouble(g, item[0], 1, &v) >= 0) {
        char buf[64];
        // Six decimals are written whatever the value, so 12.5 becomes 12.500000.
        std::snprintf(buf, sizeof buf, "%.6f", v);
        value = buf;
      }
      element(out, item[1], value);
    }
  });
}

int xfaMetadataText(hid_t location, std::string& text) {
  return section(location, "Metadata", "metadata", text, [](hid_t g, std::string& out) {
    // The zero stays when there is no start date, and the conversion still runs on it, so
    // startdate is filled even then.
    double start = 0;
    if (xfpDsetExists(g, "Start Date")) xfaPropReadDouble(g, "Start Date", 1, &start);
    bool ad;
    int year, month, day, hour, minute, second;
    xfaCalFromJulian(ad, year, month, day, hour, minute, second, start);
    char date[64];
    // The order is month, day, year, padded with blanks and not zeros: 3 July 2004 gives " 7/
    // 3/2004". The time of day is computed but not shown.
    std::snprintf(date, sizeof date, "%2d/%2d/%4d", month, day, year);

    element(out, "title", first_text(g, "Title"));
    element(out, "abstract", first_text(g, "Abstract"));
    element(out, "purpose", first_text(g, "Purpose"));
    element(out, "startdate", date);
    for (const auto& t : texts_of(g, "Generic Topics")) element(out, "generictopic", t);
    for (const auto& c : texts_of(g, "Generic Comments")) element(out, "genericcomment", c);
    std::string part;
    // A section whose group is missing returns a negative status and is left out whole, without an
    // empty tag pair.
    if (xfaMetadataProfileText(g, part) >= 0) out += part;
    if (xfaMetadataSourceText(g, part) >= 0) out += part;
    if (xfaMetadataSpatialText(g, part) >= 0) out += part;
  });
}

}  // namespace vrx

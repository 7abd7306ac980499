// 1-based arrays for the model's cell and face fields.
//
// Cell fields are indexed a(i) with i = 1..n; face fields a(k, i) with the
// face index k = 1..n1 fastest, so that the faces of one cell are contiguous.
// Storage is a std::vector; bounds are checked only in debug builds.
#pragma once
#include <cassert>
#include <cstddef>
#include <vector>

namespace vrx {

template <class T>
class Array1 {
 public:
  Array1() = default;
  explicit Array1(std::size_t n, const T& v = T()) : d_(n, v) {}
  void assign(std::size_t n, const T& v = T()) { d_.assign(n, v); }
  void clear() { d_.clear(); d_.shrink_to_fit(); }
  std::size_t size() const { return d_.size(); }
  bool empty() const { return d_.empty(); }
  T& operator()(std::size_t i) {
    assert(i >= 1 && i <= d_.size());
    return d_[i - 1];
  }
  const T& operator()(std::size_t i) const {
    assert(i >= 1 && i <= d_.size());
    return d_[i - 1];
  }
  T* data() { return d_.data(); }
  const T* data() const { return d_.data(); }
  std::vector<T>& vec() { return d_; }
  const std::vector<T>& vec() const { return d_; }

 private:
  std::vector<T> d_;
};

template <class T>
class Array2 {
 public:
  Array2() = default;
  Array2(std::size_t n1, std::size_t n2, const T& v = T()) { assign(n1, n2, v); }
  void assign(std::size_t n1, std::size_t n2, const T& v = T()) {
    n1_ = n1;
    n2_ = n2;
    d_.assign(n1 * n2, v);
  }
  void clear() { n1_ = n2_ = 0; d_.clear(); d_.shrink_to_fit(); }
  std::size_t n1() const { return n1_; }
  std::size_t n2() const { return n2_; }
  bool empty() const { return d_.empty(); }
  T& operator()(std::size_t k, std::size_t i) {
    assert(k >= 1 && k <= n1_ && i >= 1 && i <= n2_);
    return d_[(i - 1) * n1_ + (k - 1)];
  }
  const T& operator()(std::size_t k, std::size_t i) const {
    assert(k >= 1 && k <= n1_ && i >= 1 && i <= n2_);
    return d_[(i - 1) * n1_ + (k - 1)];
  }
  T* data() { return d_.data(); }
  const T* data() const { return d_.data(); }

 private:
  std::size_t n1_ = 0, n2_ = 0;
  std::vector<T> d_;
};

}  // namespace vrx

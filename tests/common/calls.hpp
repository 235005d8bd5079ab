// The one place that knows the entries' arguments: which entries there are,
// what each one's arrays are (inputs, outputs, both; how many doubles, fixed
// or per point), whether it has an ierr and a status, whose diagnostic lines
// it may print, and how it is called. The hardening corpus, the aliasing
// table, the four frame fuzz targets and bitcompare build their calls from
// it, so a changed argument list is changed here once.
//
// An entry is called through a Table of addresses: the ones linked in
// (linked()), or the ones looked up in a loaded module (lookup()), and its
// arguments are given as in the header: the integer arguments first (every
// entry that has any takes them first), then the arrays in order, then ierr.
#ifndef KV_TEST_COMMON_CALLS_HPP
#define KV_TEST_COMMON_CALLS_HPP

#include <cstddef>
#include <cstdint>

#include "kestrovane.h"
#include "kv_entry_list.h"

namespace kvcall {

enum Entry : int {
  kMarker,
  kAxis,
  kExtr,
  kImpr,
  kProd,
  kRotm,
  kState,
  kTlgt,
  kTransfo,
  kTrcable,
  kVeg2,
  kEntryCount
};

// The exported name of each Entry. The enum follows the one entry list,
// name for name and in its order; the build stops here when it does not.
inline constexpr const char* kSymbol[kEntryCount] = {"TOLVENARK_ZENT_INTERNAL_Kestrovane",
                                                     "xxxaxis",
                                                     "xxxextr",
                                                     "xxximpr",
                                                     "xxxprod",
                                                     "xxxrotm",
                                                     "xxxstate",
                                                     "xxxtlgt",
                                                     "xxxtransfo",
                                                     "xxxtrcable",
                                                     "xxxveg2"};

// The name without the common prefix, as the corpus files spell it.
inline constexpr const char* kShortName[kEntryCount] = {"marker",  "axis",    "extr",  "impr",
                                                        "prod",    "rotm",    "state", "tlgt",
                                                        "transfo", "trcable", "veg2"};

constexpr bool same_text(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

constexpr bool follows_entry_list() {
#define KV_LISTED(name) #name,
  constexpr const char* listed[] = {KV_FOR_EACH_ENTRY(KV_LISTED)};
#undef KV_LISTED
  if (sizeof listed / sizeof listed[0] != kEntryCount) return false;
  for (int e = 0; e < kEntryCount; ++e)
    if (!same_text(listed[e], kSymbol[e])) return false;
  return true;
}

static_assert(follows_entry_list(),
              "tests/common/calls.hpp: Entry and kSymbol must name the entries of "
              "src/boundary/exports.txt, in its order");

// --- The arguments ----------------------------------------------------------

enum Role : unsigned char {
  kIn,     // read only
  kOut,    // written (on success, or as the failure contract says)
  kInOut,  // read and written: xxxstate's four arrays
};

// The routines whose diagnostic lines an entry may print.
enum Prints : unsigned { kPrintsExtr = 1, kPrintsImpr = 2, kPrintsTlgt = 4 };

struct Array {
  const char* name;  // the header's
  Role role;
  std::size_t fixed;      // doubles, plus
  std::size_t per_count;  // doubles per unit of the count argument
};

constexpr std::size_t kMaxInts = 3;
constexpr std::size_t kMaxArrays = 5;

struct Shape {
  std::size_t ints;  // leading int32_t arguments
  int count;         // which of them counts the points (-1: none)
  std::size_t arrays;
  Array array[kMaxArrays];
  bool ierr;       // a trailing int32_t* ierr
  bool status;     // returns int32_t (the marker: its value)
  unsigned lines;  // Prints bits
};

inline constexpr Shape kShape[kEntryCount] = {
    // TOLVENARK_ZENT_INTERNAL_Kestrovane()
    {0, -1, 0, {}, false, true, 0},
    // xxxaxis(frame_a, frame_b, ratio, frame_c, angle, ierr)
    {0,
     -1,
     5,
     {{"frame_a", kIn, 9, 0},
      {"frame_b", kIn, 9, 0},
      {"ratio", kIn, 1, 0},
      {"frame_c", kOut, 9, 0},
      {"angle", kOut, 1, 0}},
     true,
     true,
     kPrintsImpr | kPrintsExtr},
    // xxxextr(mat, rotvec, ierr)
    {0, -1, 2, {{"mat", kIn, 9, 0}, {"rotvec", kOut, 3, 0}}, true, true, kPrintsExtr},
    // xxximpr(frame_a, frame_b, rotvec, ierr)
    {0,
     -1,
     3,
     {{"frame_a", kIn, 9, 0}, {"frame_b", kIn, 9, 0}, {"rotvec", kOut, 3, 0}},
     true,
     true,
     kPrintsImpr | kPrintsExtr},
    // xxxprod(mat_a, mat_b, mat_c)
    {0,
     -1,
     3,
     {{"mat_a", kIn, 9, 0}, {"mat_b", kIn, 9, 0}, {"mat_c", kOut, 9, 0}},
     false,
     false,
     0},
    // xxxrotm(rotvec, mat)
    {0, -1, 2, {{"rotvec", kIn, 3, 0}, {"mat", kOut, 9, 0}}, false, false, 0},
    // xxxstate(mode, slot, npoint, pos_store, frame_store, pos, frames)
    {3,
     2,
     4,
     {{"pos_store", kInOut, 0, 9},
      {"frame_store", kInOut, 0, 27},
      {"pos", kInOut, 0, 3},
      {"frames", kInOut, 0, 9}},
     false,
     false,
     0},
    // xxxtlgt(tangent, ref, frame, ierr)
    {0,
     -1,
     3,
     {{"tangent", kIn, 3, 0}, {"ref", kIn, 3, 0}, {"frame", kOut, 9, 0}},
     true,
     true,
     kPrintsTlgt},
    // xxxtransfo(frame_a, frame_b, mat): no ierr, its line is the whole report
    {0,
     -1,
     3,
     {{"frame_a", kIn, 9, 0}, {"frame_b", kIn, 9, 0}, {"mat", kOut, 9, 0}},
     false,
     true,
     kPrintsImpr | kPrintsExtr},
    // xxxtrcable(npt, points, origin, frame, local, ierr)
    {1,
     0,
     4,
     {{"points", kIn, 0, 3}, {"origin", kIn, 3, 0}, {"frame", kIn, 9, 0}, {"local", kOut, 0, 3}},
     true,
     true,
     kPrintsImpr | kPrintsExtr},
    // xxxveg2(mode, vec, mat, res)
    {1, -1, 3, {{"vec", kIn, 3, 0}, {"mat", kIn, 9, 0}, {"res", kOut, 3, 0}}, false, false, 0},
};

inline std::size_t count_of(int32_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0u; }

// The doubles array k of entry e holds, given the integer arguments.
inline std::size_t length(int e, std::size_t k, const int32_t* ints) {
  const Shape& s = kShape[e];
  const Array& a = s.array[k];
  const std::size_t n = s.count < 0 ? 0 : count_of(ints[s.count]);
  return a.fixed + a.per_count * n;
}

// The doubles of every array of a role (kInOut counts as both).
inline std::size_t total(int e, bool outputs, const int32_t* ints) {
  std::size_t n = 0;
  for (std::size_t k = 0; k < kShape[e].arrays; ++k) {
    const Role r = kShape[e].array[k].role;
    if (r == kInOut || (r == kOut) == outputs) n += length(e, k, ints);
  }
  return n;
}

// --- The call ---------------------------------------------------------------

// The entries' addresses, typed from the public header: a changed prototype
// fails to compile here rather than calling through the wrong type.
struct Table {
  decltype(&TOLVENARK_ZENT_INTERNAL_Kestrovane) marker;
  decltype(&xxxaxis) axis;
  decltype(&xxxextr) extr;
  decltype(&xxximpr) impr;
  decltype(&xxxprod) prod;
  decltype(&xxxrotm) rotm;
  decltype(&xxxstate) state;
  decltype(&xxxtlgt) tlgt;
  decltype(&xxxtransfo) transfo;
  decltype(&xxxtrcable) trcable;
  decltype(&xxxveg2) veg2;
};

inline const Table& linked() {
  static const Table t = {&TOLVENARK_ZENT_INTERNAL_Kestrovane,
                          &xxxaxis,
                          &xxxextr,
                          &xxximpr,
                          &xxxprod,
                          &xxxrotm,
                          &xxxstate,
                          &xxxtlgt,
                          &xxxtransfo,
                          &xxxtrcable,
                          &xxxveg2};
  return t;
}

// The table of a loaded module: `find(name)` returns the symbol's address.
template <class Find>
Table lookup(Find find) {
  Table t;
  void* const p[kEntryCount] = {
      find(kSymbol[kMarker]),  find(kSymbol[kAxis]),    find(kSymbol[kExtr]),  find(kSymbol[kImpr]),
      find(kSymbol[kProd]),    find(kSymbol[kRotm]),    find(kSymbol[kState]), find(kSymbol[kTlgt]),
      find(kSymbol[kTransfo]), find(kSymbol[kTrcable]), find(kSymbol[kVeg2])};
  t.marker = reinterpret_cast<decltype(t.marker)>(p[kMarker]);
  t.axis = reinterpret_cast<decltype(t.axis)>(p[kAxis]);
  t.extr = reinterpret_cast<decltype(t.extr)>(p[kExtr]);
  t.impr = reinterpret_cast<decltype(t.impr)>(p[kImpr]);
  t.prod = reinterpret_cast<decltype(t.prod)>(p[kProd]);
  t.rotm = reinterpret_cast<decltype(t.rotm)>(p[kRotm]);
  t.state = reinterpret_cast<decltype(t.state)>(p[kState]);
  t.tlgt = reinterpret_cast<decltype(t.tlgt)>(p[kTlgt]);
  t.transfo = reinterpret_cast<decltype(t.transfo)>(p[kTransfo]);
  t.trcable = reinterpret_cast<decltype(t.trcable)>(p[kTrcable]);
  t.veg2 = reinterpret_cast<decltype(t.veg2)>(p[kVeg2]);
  return t;
}

// One call's arguments in the header's order.
struct Args {
  const int32_t* ints[kMaxInts];
  double* arrays[kMaxArrays];
  int32_t* ierr;  // ignored by the entries without one
};

// Calls entry e. Returns its status (the marker's value; 0 for a procedure).
inline int32_t call(const Table& t, int e, const Args& a) {
  const int32_t* const* i = a.ints;
  double* const* d = a.arrays;
  switch (e) {
    case kMarker:
      return t.marker();
    case kAxis:
      return t.axis(d[0], d[1], d[2], d[3], d[4], a.ierr);
    case kExtr:
      return t.extr(d[0], d[1], a.ierr);
    case kImpr:
      return t.impr(d[0], d[1], d[2], a.ierr);
    case kProd:
      t.prod(d[0], d[1], d[2]);
      return 0;
    case kRotm:
      t.rotm(d[0], d[1]);
      return 0;
    case kState:
      t.state(i[0], i[1], i[2], d[0], d[1], d[2], d[3]);
      return 0;
    case kTlgt:
      return t.tlgt(d[0], d[1], d[2], a.ierr);
    case kTransfo:
      return t.transfo(d[0], d[1], d[2]);
    case kTrcable:
      return t.trcable(i[0], d[0], d[1], d[2], d[3], a.ierr);
    case kVeg2:
      t.veg2(i[0], d[0], d[1], d[2]);
      return 0;
    default:
      return -1;
  }
}

}  // namespace kvcall

#endif  // KV_TEST_COMMON_CALLS_HPP

/*
 * _loops.c -- the element loops of the kestrovane package.
 *
 * Every element is computed by the library's own kernels (_kernels.cpp,
 * built from the library's sources with its floating-point flags), so the
 * results are the library's bits; this file moves numbers between numpy
 * arrays and the kernels' library-layout arguments, and splits large calls
 * over threads. A rejected element comes back from its kernel as a value:
 * nothing here writes to the process's standard output.
 *
 * Layouts. numpy sees a vector as (..., 3) and a matrix as (..., 3, 3)
 * indexed [row, col]; the kernels take nine doubles column by column. Each
 * matrix element is therefore transposed into (or out of) a small aligned
 * buffer, with 16-byte stores: the kernels read their matrices with 16-byte
 * loads, and a buffer filled by 8-byte stores makes every such load wait for
 * two stores to retire instead of being forwarded (about 24 ns a matrix).
 * Vectors whose three doubles are adjacent are passed in place.
 *
 * Threads. A call of at least MIN_PER_THREAD elements a thread is cut into
 * chunks of consecutive elements in C order, which the calling thread and
 * its helpers take in increasing order with the GIL released. Elements are
 * independent of each other, so no bit depends on who computed it. The
 * helpers live only for the call: no thread, lock or state outlives it, so
 * a fork() at any time leaves a child with nothing to repair.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <math.h>
#include <numpy/arrayobject.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "_kernels.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KV_SSE2 1
#endif

#if !defined(_WIN32)
#include <pthread.h>
#include <stdatomic.h>
#include <time.h>
#include <unistd.h>
#define KV_THREADS 1
#include <sched.h>
#endif

#ifndef KESTROVANE_PY_MATH
#define KESTROVANE_PY_MATH "unknown"
#endif

static PyObject *error_type; /* kestrovane.KestrovaneError */

/* xxxtransfo hands no code back: its failures carry this one. */
#define NO_CODE (-1)

/* ---- Kernels: one element, library layout in and out -------------------- */

/* 0, or the fault value of _kernels.h. */
typedef int32_t (*kernel)(double *const *in, double *const *out);

static int32_t k_rotm(double *const *in, double *const *out) {
  kvk_rotm(in[0], out[0]);
  return 0;
}
static int32_t k_extr(double *const *in, double *const *out) { return kvk_extr(in[0], out[0]); }
static int32_t k_impr(double *const *in, double *const *out) {
  return kvk_impr(in[0], in[1], out[0]);
}
static int32_t k_axis(double *const *in, double *const *out) {
  return kvk_axis(in[0], in[1], in[2], out[0], out[1]);
}
static int32_t k_transfo(double *const *in, double *const *out) {
  return kvk_transfo(in[0], in[1], out[0]);
}
static int32_t k_tlgt(double *const *in, double *const *out) {
  return kvk_tlgt(in[0], in[1], out[0]);
}
static int32_t k_prod(double *const *in, double *const *out) {
  kvk_prod(in[0], in[1], out[0]);
  return 0;
}
static int32_t k_veg2(double *const *in, double *const *out) {
  kvk_veg2(in[0], in[1], out[0]);
  return 0;
}

enum { SCAL = 0, VEC = 1, MAT = 2 };
static const int core_nd[3] = {0, 1, 2};
static const char *const core_text[3] = {"(...)", "(..., 3)", "(..., 3, 3)"};

typedef struct {
  const char *routine; /* the package's name, for messages */
  kernel fn;
  int has_code; /* 0: the C entry hands no code back (xxxtransfo) */
  int nin, nout;
  int in_kind[3];
  const char *in_name[3];
  int out_kind[2];
} entry;

static const entry E_ROTM = {"rotation_matrix", k_rotm, 1, 1, 1, {VEC}, {"rotvec"}, {MAT}};
static const entry E_EXTR = {"rotation_vector", k_extr, 1, 1, 1, {MAT}, {"mat"}, {VEC}};
static const entry E_IMPR = {"relative_rotation_vector", k_impr, 1, 2, 1, {MAT, MAT},
                             {"frame_a", "frame_b"},     {VEC}};
static const entry E_AXIS = {
    "interpolated_frame", k_axis, 1, 3, 2, {MAT, MAT, SCAL}, {"frame_a", "frame_b", "ratio"},
    {MAT, SCAL}};
static const entry E_TRANSFO = {"relative_rotation_matrix", k_transfo, 0, 2, 1, {MAT, MAT},
                                {"frame_a", "frame_b"},     {MAT}};
static const entry E_TLGT = {"frame_from_tangent", k_tlgt, 1, 2, 1, {VEC, VEC},
                             {"tangent", "ref"},   {MAT}};
static const entry E_PROD = {"matrix_product",   k_prod, 1, 2, 1, {MAT, MAT},
                             {"mat_a", "mat_b"}, {MAT}};
static const entry E_VEG2 = {"local_components", k_veg2,         1,    2, 1,
                             {VEC, MAT},         {"vec", "mat"}, {VEC}};

/* ---- Moving one element ------------------------------------------------- */

/* b (column by column) <- the matrix at p, element (r, c) at p + r*s0 + c*s1
 * bytes. */
static inline void gather_mat(double *b, const char *p, npy_intp s0, npy_intp s1) {
#define M_(r, c) (*(const double *)(p + (r)*s0 + (c)*s1))
#ifdef KV_SSE2
  _mm_store_pd(b + 0, _mm_set_pd(M_(1, 0), M_(0, 0)));
  _mm_store_pd(b + 2, _mm_set_pd(M_(0, 1), M_(2, 0)));
  _mm_store_pd(b + 4, _mm_set_pd(M_(2, 1), M_(1, 1)));
  _mm_store_pd(b + 6, _mm_set_pd(M_(1, 2), M_(0, 2)));
  b[8] = M_(2, 2);
#else
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) b[r + 3 * c] = M_(r, c);
#endif
#undef M_
}

/* gather_mat for a matrix stored row by row (a C-contiguous (3, 3)). */
static inline void gather_mat_c(double *b, const double *m) {
#ifdef KV_SSE2
  __m128d r0 = _mm_loadu_pd(m), r1 = _mm_loadu_pd(m + 3), r2 = _mm_loadu_pd(m + 6);
  _mm_store_pd(b + 0, _mm_unpacklo_pd(r0, r1));                 /* m00 m10 */
  _mm_store_pd(b + 2, _mm_shuffle_pd(r2, r0, 2));               /* m20 m01 */
  _mm_store_pd(b + 4, _mm_unpackhi_pd(r1, r2));                 /* m11 m21 */
  _mm_store_pd(b + 6, _mm_loadh_pd(_mm_load_sd(m + 2), m + 5)); /* m02 m12 */
  b[8] = m[8];
#else
  gather_mat(b, (const char *)m, 3 * sizeof(double), sizeof(double));
#endif
}

/* The matrix at p <- b (column by column). */
static inline void scatter_mat(char *p, npy_intp s0, npy_intp s1, const double *b) {
#ifdef KV_SSE2
  if (s1 == (npy_intp)sizeof(double) && s0 == 3 * (npy_intp)sizeof(double)) {
    /* b was just written by the entry, double by double: read it back with
     * 8-byte loads (a 16-byte load over two fresh 8-byte stores cannot be
     * forwarded and stalls), write the result row by row in pairs. */
    double *o = (double *)p;
    _mm_storeu_pd(o + 0, _mm_loadh_pd(_mm_load_sd(b + 0), b + 3));
    _mm_storeu_pd(o + 2, _mm_loadh_pd(_mm_load_sd(b + 6), b + 1));
    _mm_storeu_pd(o + 4, _mm_loadh_pd(_mm_load_sd(b + 4), b + 7));
    _mm_storeu_pd(o + 6, _mm_loadh_pd(_mm_load_sd(b + 2), b + 5));
    o[8] = b[8];
    return;
  }
#endif
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) *(double *)(p + r * s0 + c * s1) = b[r + 3 * c];
}

/* ---- Result memory ------------------------------------------------------ */

/* A large fresh result costs the first-touch page faults, and the kernel's
 * zeroing, of every page on top of the loop that fills it: about 2.7 ns an
 * element for a rotation matrix, on one thread or four alike (10-20 % of
 * the call). Callers loop over time steps of one shape, so the last large
 * result block freed (4 MB to POOL_MAX) is kept, warm, and handed to the
 * next result of exactly that size; a result of another large size frees
 * it, and release_memory() frees it on demand. numpy reports every data
 * block to tracemalloc itself when it allocates and frees through this
 * handler; the kept block is reported here, while it is kept. */
#if NPY_API_VERSION >= 0x0000000F && !defined(_WIN32)
#include <sys/mman.h>
#define KV_POOL 1
#define POOL_MIN ((size_t)4 << 20)
#define POOL_MAX ((size_t)256 << 20)
#define NUMPY_TRACE_DOMAIN 389047

static struct {
  void *p;
  size_t size;
} spare; /* touched only with the GIL held: numpy allocates and frees under it */

static size_t spare_release(void) {
  size_t size = spare.p ? spare.size : 0;
  if (spare.p != NULL) {
    PyTraceMalloc_Untrack(NUMPY_TRACE_DOMAIN, (uintptr_t)spare.p);
    free(spare.p);
  }
  spare.p = NULL;
  spare.size = 0;
  return size;
}

static void *pool_malloc(void *ctx, size_t size) {
  (void)ctx;
  if (spare.p != NULL && spare.size == size) {
    void *p = spare.p;
    PyTraceMalloc_Untrack(NUMPY_TRACE_DOMAIN, (uintptr_t)p); /* numpy tracks it again */
    spare.p = NULL;
    return p;
  }
  /* A different size: the kept block is not what this caller loops over. */
  spare_release();
  void *p = malloc(size ? size : 1);
#ifdef MADV_HUGEPAGE
  if (p != NULL && size >= POOL_MIN) {
    uintptr_t offset = 4096u - (uintptr_t)p % 4096u;
    madvise((char *)p + offset, size - offset, MADV_HUGEPAGE);
  }
#endif
  return p;
}

static void *pool_calloc(void *ctx, size_t nelem, size_t elsize) {
  (void)ctx;
  return calloc(nelem ? nelem : 1, elsize ? elsize : 1);
}

static void *pool_realloc(void *ctx, void *ptr, size_t size) {
  (void)ctx;
  return realloc(ptr, size ? size : 1);
}

static void pool_free(void *ctx, void *ptr, size_t size) {
  (void)ctx;
  if (ptr == NULL) return;
  if (size >= POOL_MIN && size <= POOL_MAX) {
    spare_release();
    spare.p = ptr;
    spare.size = size;
    PyTraceMalloc_Track(NUMPY_TRACE_DOMAIN, (uintptr_t)ptr, size);
    return;
  }
  free(ptr);
}

static PyDataMem_Handler pool_handler = {
    "kestrovane_results", 1, {NULL, pool_malloc, pool_calloc, pool_realloc, pool_free}};
static PyObject *pool_capsule;
#endif

/* A new C-contiguous float64 result. */
static PyArrayObject *new_result(int nd, const npy_intp *dims) {
#ifdef KV_POOL
  size_t bytes = sizeof(double);
  for (int i = 0; i < nd; ++i) bytes *= (size_t)dims[i];
  if (pool_capsule != NULL && bytes >= POOL_MIN && bytes <= POOL_MAX) {
    PyObject *old = PyDataMem_SetHandler(pool_capsule);
    if (old == NULL) return NULL;
    PyArrayObject *a = (PyArrayObject *)PyArray_SimpleNew(nd, (npy_intp *)dims, NPY_DOUBLE);
    PyObject *ours = PyDataMem_SetHandler(old);
    Py_DECREF(old);
    Py_XDECREF(ours);
    return a;
  }
#endif
  return (PyArrayObject *)PyArray_SimpleNew(nd, (npy_intp *)dims, NPY_DOUBLE);
}

static PyObject *py_release_memory(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
#ifdef KV_POOL
  return PyLong_FromSize_t(spare_release());
#else
  return PyLong_FromLong(0);
#endif
}

/* ---- Arguments ---------------------------------------------------------- */

/* Only a failed conversion becomes TypeError; KeyboardInterrupt, MemoryError
 * and the rest pass through as they are. */
static void conversion_failed(const char *name) {
  if (!PyErr_ExceptionMatches(PyExc_TypeError) && !PyErr_ExceptionMatches(PyExc_ValueError)) return;
  PyObject *type, *value, *tb;
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  PyErr_Format(PyExc_TypeError, "%s: cannot be read as real numbers (%S)", name,
               value ? value : Py_None);
  /* Keep the original as the cause, as `raise ... from` would. */
  PyObject *t2, *v2, *tb2;
  PyErr_Fetch(&t2, &v2, &tb2);
  PyErr_NormalizeException(&t2, &v2, &tb2);
  if (value)
    PyException_SetCause(v2, value); /* steals value */
  else
    Py_XDECREF(value);
  PyErr_Restore(t2, v2, tb2);
  Py_XDECREF(type);
  Py_XDECREF(tb);
}

/* obj as an aligned, native float64 array, or NULL. Booleans, integers and
 * reals are read as float64; None, objects, strings and complex numbers are
 * refused with TypeError (a complex number's imaginary part would otherwise
 * be dropped in silence). Float64 arrays are used as they are. */
static PyArrayObject *as_double(PyObject *obj, const char *name) {
  if (obj == Py_None) {
    PyErr_Format(PyExc_TypeError, "%s: None is not a number", name);
    return NULL;
  }
  if (PyArray_Check(obj) && PyArray_TYPE((PyArrayObject *)obj) == NPY_DOUBLE &&
      PyArray_ISALIGNED((PyArrayObject *)obj) && PyArray_ISNOTSWAPPED((PyArrayObject *)obj)) {
    Py_INCREF(obj);
    return (PyArrayObject *)obj;
  }
  if (PyFloat_CheckExact(obj)) { /* a ratio: skip numpy's type discovery */
    PyArrayObject *d = (PyArrayObject *)PyArray_SimpleNew(0, NULL, NPY_DOUBLE);
    if (d != NULL) *(double *)PyArray_DATA(d) = PyFloat_AS_DOUBLE(obj);
    return d;
  }
  PyArrayObject *a = (PyArrayObject *)PyArray_FROM_O(obj);
  if (a == NULL) {
    conversion_failed(name);
    return NULL;
  }
  char kind = PyArray_DESCR(a)->kind;
  if (kind != 'b' && kind != 'i' && kind != 'u' && kind != 'f') {
    PyErr_Format(PyExc_TypeError, "%s: cannot be read as real numbers (dtype %R)", name,
                 (PyObject *)PyArray_DESCR(a));
    Py_DECREF(a);
    return NULL;
  }
  PyArrayObject *d = (PyArrayObject *)PyArray_FROM_OTF((PyObject *)a, NPY_DOUBLE,
                                                       NPY_ARRAY_ALIGNED | NPY_ARRAY_NOTSWAPPED);
  Py_DECREF(a);
  return d;
}

static PyObject *shape_tuple(int nd, const npy_intp *dims) {
  PyObject *t = PyTuple_New(nd);
  if (t == NULL) return NULL;
  for (int i = 0; i < nd; ++i) {
    PyObject *v = PyLong_FromSsize_t(dims[i]);
    if (v == NULL) {
      Py_DECREF(t);
      return NULL;
    }
    PyTuple_SET_ITEM(t, i, v);
  }
  return t;
}

static int check_core(PyArrayObject *a, int kind, const char *name) {
  int nd = PyArray_NDIM(a), k = core_nd[kind];
  int ok = nd >= k;
  for (int i = nd - k; ok && i < nd; ++i) ok = PyArray_DIM(a, i) == 3;
  if (!ok) {
    PyObject *s = shape_tuple(nd, PyArray_DIMS(a));
    if (s)
      PyErr_Format(PyExc_ValueError, "%s must have shape %s, got %R", name, core_text[kind], s);
    Py_XDECREF(s);
    return -1;
  }
  return 0;
}

/* Byte range [lo, hi) an array may touch. */
static void extent(PyArrayObject *a, char **lo, char **hi) {
  char *l = PyArray_BYTES(a), *h = l;
  for (int i = 0; i < PyArray_NDIM(a); ++i) {
    npy_intp span = (PyArray_DIM(a, i) - 1) * PyArray_STRIDE(a, i);
    if (PyArray_DIM(a, i) == 0) {
      *lo = *hi = l;
      return;
    }
    if (span < 0)
      l += span;
    else
      h += span;
  }
  *lo = l;
  *hi = h + sizeof(double);
}

static int overlaps(PyArrayObject *a, PyArrayObject *b) {
  char *al, *ah, *bl, *bh;
  extent(a, &al, &ah);
  extent(b, &bl, &bh);
  return al < bh && bl < ah;
}

static int same_layout(PyArrayObject *a, PyArrayObject *b) {
  if (PyArray_BYTES(a) != PyArray_BYTES(b) || PyArray_NDIM(a) != PyArray_NDIM(b)) return 0;
  for (int i = 0; i < PyArray_NDIM(a); ++i)
    if (PyArray_DIM(a, i) != PyArray_DIM(b, i) || PyArray_STRIDE(a, i) != PyArray_STRIDE(b, i))
      return 0;
  return 1;
}

/* An array the caller hands over to be used as it is (out=, the slot
 * stores): an aligned, native float64 ndarray of exactly the shape given,
 * writable if it is to be written. Returns a new reference or NULL. */
static PyArrayObject *check_array(PyObject *o, const char *name, int nd, const npy_intp *dims,
                                  int writable) {
  if (!PyArray_Check(o)) {
    PyErr_Format(PyExc_TypeError, "%s must be a numpy.ndarray, got %s", name, Py_TYPE(o)->tp_name);
    return NULL;
  }
  PyArrayObject *a = (PyArrayObject *)o;
  if (PyArray_TYPE(a) != NPY_DOUBLE || !PyArray_ISNOTSWAPPED(a)) {
    PyErr_Format(PyExc_TypeError, "%s must have dtype float64, got %R", name,
                 (PyObject *)PyArray_DESCR(a));
    return NULL;
  }
  if ((writable && !PyArray_ISWRITEABLE(a)) || !PyArray_ISALIGNED(a)) {
    PyErr_Format(PyExc_ValueError, "%s must be %saligned", name, writable ? "writable and " : "");
    return NULL;
  }
  int ok = PyArray_NDIM(a) == nd;
  for (int i = 0; ok && i < nd; ++i) ok = PyArray_DIM(a, i) == dims[i];
  if (!ok) {
    PyObject *want = shape_tuple(nd, dims), *got = shape_tuple(PyArray_NDIM(a), PyArray_DIMS(a));
    if (want && got)
      PyErr_Format(PyExc_ValueError, "%s must have shape %R, got %R", name, want, got);
    Py_XDECREF(want);
    Py_XDECREF(got);
    return NULL;
  }
  Py_INCREF(a);
  return a;
}

/* The element index, in the broadcast shape, of flat position k: None for a
 * call on one element (no leading dimensions), a plain int for one leading
 * dimension, a tuple otherwise. */
static PyObject *element_index(int nd, const npy_intp *dims, npy_intp k) {
  if (nd == 0) Py_RETURN_NONE;
  if (nd == 1) return PyLong_FromSsize_t(k);
  PyObject *t = PyTuple_New(nd);
  if (t == NULL) return NULL;
  for (int i = nd - 1; i >= 0; --i) {
    PyTuple_SET_ITEM(t, i, PyLong_FromSsize_t(dims[i] ? k % dims[i] : 0));
    if (dims[i]) k /= dims[i];
  }
  return t;
}

/* Raises KestrovaneError(routine, code, index, check, inner code) for a
 * fault value; code is NO_CODE where the C entry hands none back. */
static void raise_failure(const char *routine, int has_code, int32_t fault, PyObject *index) {
  PyObject *e = PyObject_CallFunction(error_type, "siOii", routine,
                                      has_code ? (int)KVK_CODE_OF(fault) : NO_CODE, index,
                                      (int)KVK_CHECK_OF(fault), (int)KVK_CODE_OF(fault));
  if (e) {
    PyErr_SetObject(error_type, e);
    Py_DECREF(e);
  }
}

/* ---- Threads ------------------------------------------------------------ */

/* Fewest elements worth a thread of their own. Starting a helper costs tens
 * of microseconds, and on a busy machine the scheduler may run it only a
 * tick (4 ms) later; 16384 elements of the cheapest entry (rotm, about 20 ns
 * each) are about 0.3 ms. Measured: 32768 rotm elements take 0.82 ms on one
 * thread and 0.45 ms at best on four; below 16384 a second thread gains
 * nothing measurable. */
#define MIN_PER_THREAD 16384
/* Elements in one chunk: small enough that the calling thread looks at
 * pending signals every millisecond or so, large enough that taking chunks
 * costs nothing measurable. */
#define CHUNK 2048
#define MAX_THREADS 256

/* The CPUs this process may run on, capped by KESTROVANE_NUM_THREADS. */
static int default_threads(void) {
  long n = 1;
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    n = CPU_COUNT(&set);
  else
    n = sysconf(_SC_NPROCESSORS_ONLN);
#elif defined(KV_THREADS)
  n = sysconf(_SC_NPROCESSORS_ONLN);
#endif
  const char *cap = getenv("KESTROVANE_NUM_THREADS");
  if (cap != NULL && *cap != '\0') {
    char *end;
    long c = strtol(cap, &end, 10);
    if (*end == '\0' && c >= 1 && c < n) n = c;
  }
  if (n < 1) n = 1;
  if (n > MAX_THREADS) n = MAX_THREADS;
  return (int)n;
}

/* threads=None|int, as the number of threads asked for; -1 on error. */
static int threads_arg(PyObject *o) {
  if (o == Py_None) return 0;
  if (PyBool_Check(o) || !PyLong_Check(o)) {
    PyErr_Format(PyExc_TypeError, "threads must be None or an int, got %s", Py_TYPE(o)->tp_name);
    return -1;
  }
  long n = PyLong_AsLong(o);
  if (n == -1 && PyErr_Occurred()) return -1;
  if (n < 1) {
    PyErr_Format(PyExc_ValueError, "threads must be at least 1, got %ld", n);
    return -1;
  }
  return n > MAX_THREADS ? MAX_THREADS : (int)n;
}

/* Threads for `units` units of work of which MIN_PER_THREAD fill a thread. */
static int threads_for(int asked, npy_intp units, npy_intp per_thread) {
  npy_intp fit = units / per_thread;
  if (fit < 1) return 1;
#ifndef KV_THREADS
  (void)asked;
  return 1;
#else
  int n = asked > 0 ? asked : default_threads();
  return fit < n ? (int)fit : n;
#endif
}

struct job;
typedef void (*range_fn)(struct job *j, npy_intp k0, npy_intp k1);

/* One call's work: `total` units cut into chunks of `chunk`. */
typedef struct job {
  range_fn range;
  void *ctx;
  npy_intp total, chunk;
  int raise;         /* stop at the first failure in C order */
  int solo;          /* one thread with the GIL held: no lock, no clock */
  PyThreadState *ts; /* the caller's, while the GIL is released */
  int interrupted;
#ifdef KV_THREADS
  atomic_llong next;       /* start of the next chunk to take */
  atomic_llong first_fail; /* lowest failing unit found, total if none */
  atomic_int stop;
  atomic_int busy;      /* helpers between looking for a chunk and finishing it */
  atomic_int refs;      /* the caller and every helper started hold one */
  pthread_mutex_t lock; /* guards fail_value's pairing with first_fail */
  struct timespec last_check;
#else
  long long next, first_fail;
  int stop;
#endif
  int32_t fail_value;
} job;

/* A failure at unit k with fault value v; keeps the lowest k. */
static void job_failed(job *j, npy_intp k, int32_t v) {
#ifdef KV_THREADS
  if (j->solo) {
    if (k < atomic_load(&j->first_fail)) {
      j->fail_value = v;
      atomic_store(&j->first_fail, (long long)k);
    }
    return;
  }
  pthread_mutex_lock(&j->lock);
  if (k < atomic_load(&j->first_fail)) {
    j->fail_value = v;
    atomic_store(&j->first_fail, (long long)k);
  }
  pthread_mutex_unlock(&j->lock);
#else
  if (k < j->first_fail) {
    j->fail_value = v;
    j->first_fail = k;
  }
#endif
}

/* In the calling thread, every 20 ms or so: a pending Ctrl-C (or any signal
 * whose Python handler raises) stops the call. */
static void caller_checks_signals(job *j) {
#ifdef KV_THREADS
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  long long ms = (now.tv_sec - j->last_check.tv_sec) * 1000LL +
                 (now.tv_nsec - j->last_check.tv_nsec) / 1000000LL;
  if (ms < 20) return;
  j->last_check = now;
  PyEval_RestoreThread(j->ts);
  int bad = PyErr_CheckSignals() < 0;
  j->ts = PyEval_SaveThread();
  if (bad) {
    j->interrupted = 1;
    atomic_store(&j->stop, 1);
  }
#else
  (void)j;
#endif
}

static void job_work(job *j, int caller) {
  for (;;) {
#ifdef KV_THREADS
    /* A helper announces itself before it looks, so that the caller, once
     * it has set stop, can wait for exactly the helpers still computing. */
    if (!caller) atomic_fetch_add(&j->busy, 1);
    npy_intp k0 = (npy_intp)j->total;
    if (!atomic_load(&j->stop)) k0 = (npy_intp)atomic_fetch_add(&j->next, (long long)j->chunk);
    /* Chunks are taken in increasing order, so once one starts past a
     * failure every later one does: in raise mode nothing after the first
     * failure needs computing. */
    if (k0 >= j->total || (j->raise && k0 >= atomic_load(&j->first_fail))) {
      if (!caller) atomic_fetch_sub(&j->busy, 1);
      return;
    }
#else
    npy_intp k0 = j->next;
    j->next += j->chunk;
    if (k0 >= j->total || (j->raise && k0 >= j->first_fail)) return;
#endif
    npy_intp k1 = k0 + j->chunk < j->total ? k0 + j->chunk : j->total;
    j->range(j, k0, k1);
#ifdef KV_THREADS
    if (!caller) atomic_fetch_sub(&j->busy, 1);
#endif
    if (caller && j->ts != NULL) caller_checks_signals(j);
  }
}

#ifdef KV_THREADS
static void job_release(job *j) {
  if (atomic_fetch_sub(&j->refs, 1) == 1) {
    pthread_mutex_destroy(&j->lock);
    free(j);
  }
}

static void *job_helper(void *arg) {
  job_work((job *)arg, 0);
  job_release((job *)arg);
  return NULL;
}
#endif

/* Runs the job on `threads` threads, the caller's included, with the GIL
 * released when `release`. Returns -1 with KeyboardInterrupt (or what the
 * signal handler raised) set if it was interrupted, else 0.
 *
 * Helpers are detached and the caller does not wait for them to start: a
 * helper the scheduler wakes late (on a busy machine, a whole tick later)
 * finds no chunk left and leaves, instead of holding the call up. So the
 * shared state lives on the heap, freed by whoever leaves last; the arrays
 * are touched only by helpers the caller waits for. */
static int job_run(job *jd, int threads, int release) {
  jd->interrupted = 0;
  jd->fail_value = 0;
  jd->ts = NULL;
#ifdef KV_THREADS
  job *j = threads > 1 ? (job *)malloc(sizeof *j) : jd;
  if (j == NULL) {
    j = jd;
    threads = 1;
  }
  if (j != jd) memcpy(j, jd, sizeof *j);
  atomic_init(&j->next, 0);
  atomic_init(&j->first_fail, (long long)j->total);
  atomic_init(&j->stop, 0);
  atomic_init(&j->busy, 0);
  atomic_init(&j->refs, 1);
  /* A small call (the one-element call in a Python loop above all) needs
   * neither the lock nor the signal clock. */
  j->solo = threads <= 1 && !release;
  if (!j->solo) {
    pthread_mutex_init(&j->lock, NULL);
    clock_gettime(CLOCK_MONOTONIC, &j->last_check);
  }
#else
  job *j = jd;
  j->next = 0;
  j->first_fail = j->total;
  j->stop = 0;
#endif
  if (release || threads > 1) j->ts = PyEval_SaveThread();
#ifdef KV_THREADS
  if (threads > 1) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    /* The loops keep a few matrices on the stack: no need for 8 MB each. */
    pthread_attr_setstacksize(&attr, (size_t)1 << 20);
    for (int t = 1; t < threads; ++t) {
      pthread_t helper;
      atomic_fetch_add(&j->refs, 1);
      if (pthread_create(&helper, &attr, job_helper, j) != 0) {
        atomic_fetch_sub(&j->refs, 1);
        break;
      }
    }
    pthread_attr_destroy(&attr);
  }
  job_work(j, 1);
  atomic_store(&j->stop, 1);
  while (atomic_load(&j->busy) > 0) sched_yield();
#else
  (void)threads;
  job_work(j, 1);
#endif
  if (j->ts != NULL) PyEval_RestoreThread(j->ts);
  j->ts = NULL;
#ifdef KV_THREADS
  jd->interrupted = j->interrupted;
  jd->fail_value = j->fail_value;
  atomic_store(&jd->first_fail, atomic_load(&j->first_fail));
  if (j != jd)
    job_release(j);
  else if (!j->solo)
    pthread_mutex_destroy(&j->lock);
#endif
  return jd->interrupted ? -1 : 0;
}

static npy_intp job_first_fail(job *j) {
#ifdef KV_THREADS
  return (npy_intp)atomic_load(&j->first_fail);
#else
  return (npy_intp)j->first_fail;
#endif
}

/* ---- The element-wise driver -------------------------------------------- */

#define MAXOP 5

/* What every chunk of an element-wise call needs. Operands 0..nin-1 are
 * inputs, then outputs. */
typedef struct {
  const entry *e;
  int nd, nop, mask, flat;
  npy_intp dims[NPY_MAXDIMS];
  char *ptr[MAXOP];
  npy_intp lstride[MAXOP][NPY_MAXDIMS], cs0[MAXOP], cs1[MAXOP];
  int kind[MAXOP], direct[MAXOP];
  npy_bool *okp;
  int32_t *codep;
} loop;

static void write_nan(const loop *L, char *const *p) {
  for (int o = L->e->nin; o < L->nop; ++o) {
    if (L->kind[o] == SCAL)
      *(double *)p[o] = NAN;
    else if (L->kind[o] == VEC)
      for (int c = 0; c < 3; ++c) *(double *)(p[o] + c * L->cs0[o]) = NAN;
    else
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) *(double *)(p[o] + r * L->cs0[o] + c * L->cs1[o]) = NAN;
  }
}

/* The common case in tight loops: every operand C-contiguous, nothing
 * broadcast, failures raised. The loop runs in the kernels' own file, with
 * the kernel inlined. Returns the first failing element or k1. */
static npy_intp flat_range(const loop *L, npy_intp k0, npy_intp k1, int32_t *fault) {
  const entry *e = L->e;
  const double *p0 = (const double *)L->ptr[0];
  if (e == &E_ROTM) {
    kvk_rotm_rows(k1 - k0, p0 + 3 * k0, (double *)L->ptr[1] + 9 * k0);
    return k1;
  }
  if (e == &E_EXTR)
    return k0 + (npy_intp)kvk_extr_rows(k1 - k0, p0 + 9 * k0, (double *)L->ptr[1] + 3 * k0, fault);
  return k0 + (npy_intp)kvk_axis_rows(k1 - k0, p0 + 9 * k0, (const double *)L->ptr[1] + 9 * k0,
                                      (const double *)L->ptr[2] + k0, (double *)L->ptr[3] + 9 * k0,
                                      (double *)L->ptr[4] + k0, fault);
}

static void loop_range(job *j, npy_intp k0, npy_intp k1) {
  const loop *L = (const loop *)j->ctx;
  const entry *e = L->e;
  int nd = L->nd, nop = L->nop;
  if (L->flat) {
    int32_t fault = 0;
    npy_intp k = flat_range(L, k0, k1, &fault);
    if (k < k1) job_failed(j, k, fault);
    return;
  }
  /* Library-layout buffers; vectors with adjacent components are passed in
   * place, matrices always go through a buffer. */
  _Alignas(16) double buf[MAXOP][10];
  double *arg[MAXOP];
  for (int o = 0; o < nop; ++o) arg[o] = buf[o];
  double *const *argin = arg, *const *argout = arg + e->nin;

  npy_intp inner = nd ? L->dims[nd - 1] : 1;
  npy_intp idx[NPY_MAXDIMS];
  {
    npy_intp rest = k0 / (inner ? inner : 1);
    for (int d = nd - 2; d >= 0; --d) {
      idx[d] = rest % L->dims[d];
      rest /= L->dims[d];
    }
  }
  npy_intp m0 = k0 % (inner ? inner : 1);
  for (npy_intp k = k0; k < k1;) {
    char *p[MAXOP];
    for (int o = 0; o < nop; ++o) {
      p[o] = L->ptr[o];
      for (int d = 0; d < nd - 1; ++d) p[o] += idx[d] * L->lstride[o][d];
      if (nd) p[o] += m0 * L->lstride[o][nd - 1];
    }
    for (npy_intp m = m0; m < inner && k < k1; ++m, ++k) {
      for (int i = 0; i < e->nin; ++i) {
        if (L->direct[i])
          arg[i] = (double *)p[i];
        else if (L->kind[i] == MAT)
          gather_mat(buf[i], p[i], L->cs0[i], L->cs1[i]);
        else {
          buf[i][0] = *(double *)p[i];
          buf[i][1] = *(double *)(p[i] + L->cs0[i]);
          buf[i][2] = *(double *)(p[i] + 2 * L->cs0[i]);
        }
      }
      for (int o = e->nin; o < nop; ++o)
        if (L->direct[o]) arg[o] = (double *)p[o];
      int32_t f = e->fn(argin, argout);
      if (f != 0) {
        if (!L->mask) {
          job_failed(j, k, f);
          return;
        }
        L->okp[k] = 0;
        L->codep[k] = e->has_code ? KVK_CODE_OF(f) : NO_CODE;
        write_nan(L, p);
      } else {
        if (L->okp) {
          L->okp[k] = 1;
          L->codep[k] = 0;
        }
        for (int o = e->nin; o < nop; ++o) {
          if (L->direct[o]) continue;
          if (L->kind[o] == MAT)
            scatter_mat(p[o], L->cs0[o], L->cs1[o], buf[o]);
          else
            for (int c = 0; c < 3; ++c) *(double *)(p[o] + c * L->cs0[o]) = buf[o][c];
        }
      }
      for (int o = 0; o < nop; ++o) p[o] += nd ? L->lstride[o][nd - 1] : 0;
    }
    m0 = 0;
    /* Next row of the outer dimensions. */
    for (int d = nd - 2; d >= 0; --d) {
      if (++idx[d] < L->dims[d]) break;
      idx[d] = 0;
    }
  }
}

/* Runs entry e over its inputs, broadcast against each other.
 * args: the e->nin inputs, then out (None, an array, or a tuple of arrays
 * for two outputs), the mask flag and threads. */
static PyObject *run(const entry *e, PyObject *const *args, Py_ssize_t nargs) {
  if (nargs != e->nin + 3) {
    PyErr_Format(PyExc_TypeError, "%s: expected %d arguments", e->routine, e->nin + 3);
    return NULL;
  }
  PyObject *out_arg = args[e->nin];
  int mask = PyObject_IsTrue(args[e->nin + 1]);
  if (mask < 0) return NULL;
  int asked = threads_arg(args[e->nin + 2]);
  if (asked < 0) return NULL;

  PyArrayObject *in[3] = {NULL, NULL, NULL}, *out[2] = {NULL, NULL}, *ok = NULL, *codes = NULL;
  PyObject *result = NULL;
  loop L;
  memset(&L, 0, sizeof L);
  L.e = e;
  L.mask = mask;
  int nd = 0;
  npy_intp *dims = L.dims;

  for (int i = 0; i < e->nin; ++i) {
    if ((in[i] = as_double(args[i], e->in_name[i])) == NULL) goto done;
    if (check_core(in[i], e->in_kind[i], e->in_name[i]) < 0) goto done;
    int lead = PyArray_NDIM(in[i]) - core_nd[e->in_kind[i]];
    if (lead > nd) nd = lead;
  }
  /* Broadcast the leading shapes by numpy's rules. */
  for (int d = 0; d < nd; ++d) dims[d] = 1;
  for (int i = 0; i < e->nin; ++i) {
    int lead = PyArray_NDIM(in[i]) - core_nd[e->in_kind[i]];
    for (int d = 0; d < lead; ++d) {
      npy_intp n = PyArray_DIM(in[i], d), *t = &dims[nd - lead + d];
      if (n == *t || n == 1) continue;
      if (*t == 1) {
        *t = n;
        continue;
      }
      PyObject *s = shape_tuple(lead, PyArray_DIMS(in[i]));
      PyErr_Format(PyExc_ValueError,
                   "%s: %s with leading shape %R does not broadcast with the "
                   "other arguments (leading dimension %zd against %zd)",
                   e->routine, e->in_name[i], s, (Py_ssize_t)n, (Py_ssize_t)*t);
      Py_XDECREF(s);
      goto done;
    }
  }
  L.nd = nd;

  /* Outputs. */
  {
    PyObject *given[2] = {NULL, NULL};
    if (out_arg != Py_None) {
      if (e->nout == 1) {
        given[0] = out_arg;
      } else if (PyTuple_Check(out_arg) && PyTuple_GET_SIZE(out_arg) == e->nout) {
        given[0] = PyTuple_GET_ITEM(out_arg, 0);
        given[1] = PyTuple_GET_ITEM(out_arg, 1);
      } else {
        PyErr_Format(PyExc_TypeError, "out must be a tuple of %d arrays", e->nout);
        goto done;
      }
    }
    for (int j = 0; j < e->nout; ++j) {
      npy_intp odims[NPY_MAXDIMS];
      int k = core_nd[e->out_kind[j]];
      if (nd + k > NPY_MAXDIMS) {
        PyErr_Format(PyExc_ValueError, "%s: too many dimensions", e->routine);
        goto done;
      }
      memcpy(odims, dims, nd * sizeof(npy_intp));
      for (int c = 0; c < k; ++c) odims[nd + c] = 3;
      if (given[j] != NULL && given[j] != Py_None)
        out[j] = check_array(given[j], e->nout == 1 ? "out" : (j ? "out[1]" : "out[0]"), nd + k,
                             odims, 1);
      else
        out[j] = new_result(nd + k, odims);
      if (out[j] == NULL) goto done;
    }
  }
  /* An output that shares memory with an input in any but the identical
   * layout would feed results back into later elements: read from a copy. */
  for (int j = 0; j < e->nout; ++j)
    for (int i = 0; i < e->nin; ++i)
      if (overlaps(out[j], in[i]) && !same_layout(out[j], in[i])) {
        PyArrayObject *c = (PyArrayObject *)PyArray_NewCopy(in[i], NPY_CORDER);
        if (c == NULL) goto done;
        Py_SETREF(in[i], c);
      }
  if (mask) {
    ok = (PyArrayObject *)PyArray_SimpleNew(nd, dims, NPY_BOOL);
    codes = (PyArrayObject *)PyArray_SimpleNew(nd, dims, NPY_INT32);
    if (ok == NULL || codes == NULL) goto done;
    L.okp = (npy_bool *)PyArray_DATA(ok);
    L.codep = (int32_t *)PyArray_DATA(codes);
  }

  {
    int nop = L.nop = e->nin + e->nout;
    for (int o = 0; o < nop; ++o) {
      PyArrayObject *a = o < e->nin ? in[o] : out[o - e->nin];
      L.kind[o] = o < e->nin ? e->in_kind[o] : e->out_kind[o - e->nin];
      int k = core_nd[L.kind[o]], lead = PyArray_NDIM(a) - k;
      L.ptr[o] = PyArray_BYTES(a);
      for (int d = 0; d < nd; ++d) {
        int ad = d - (nd - lead);
        L.lstride[o][d] = (ad < 0 || PyArray_DIM(a, ad) == 1) ? 0 : PyArray_STRIDE(a, ad);
      }
      L.cs0[o] = k >= 1 ? PyArray_STRIDE(a, lead) : 0;
      L.cs1[o] = k >= 2 ? PyArray_STRIDE(a, lead + 1) : 0;
      L.direct[o] = L.kind[o] == SCAL || (L.kind[o] == VEC && L.cs0[o] == (npy_intp)sizeof(double));
    }
    npy_intp total = 1;
    for (int d = 0; d < nd; ++d) total *= dims[d];
    if (!mask && (e == &E_ROTM || e == &E_EXTR || e == &E_AXIS)) {
      int flat = 1;
      for (int o = 0; flat && o < nop; ++o) {
        PyArrayObject *a = o < e->nin ? in[o] : out[o - e->nin];
        flat = PyArray_IS_C_CONTIGUOUS(a) &&
               PyArray_SIZE(a) == total * (npy_intp[]){1, 3, 9}[L.kind[o]];
      }
      L.flat = flat;
    }

    job j;
    j.range = loop_range;
    j.ctx = &L;
    j.total = total;
    j.chunk = CHUNK;
    j.raise = !mask;
    if (total > 0 && job_run(&j, threads_for(asked, total, MIN_PER_THREAD), total > 512) < 0)
      goto done;
    npy_intp failed_at = job_first_fail(&j);
    if (!mask && failed_at < total) {
      PyObject *ix = element_index(nd, dims, failed_at);
      if (ix) raise_failure(e->routine, e->has_code, j.fail_value, ix);
      Py_XDECREF(ix);
      goto done;
    }
  }

  /* Results: one array, or a tuple. 0-d results stay arrays, so every
   * result is an ndarray whatever the shape. */
  {
    int n = e->nout + (mask ? 2 : 0);
    PyObject *items[4];
    for (int j = 0; j < e->nout; ++j) items[j] = (PyObject *)out[j];
    if (mask) {
      items[e->nout] = (PyObject *)ok;
      items[e->nout + 1] = (PyObject *)codes;
    }
    if (n == 1) {
      result = items[0];
      Py_INCREF(result);
    } else {
      result = PyTuple_New(n);
      if (result)
        for (int j = 0; j < n; ++j) {
          Py_INCREF(items[j]);
          PyTuple_SET_ITEM(result, j, items[j]);
        }
    }
  }

done:
  for (int i = 0; i < 3; ++i) Py_XDECREF(in[i]);
  for (int j = 0; j < 2; ++j) Py_XDECREF(out[j]);
  Py_XDECREF(ok);
  Py_XDECREF(codes);
  return result;
}

/* rotm's one-vector call is the one a scalar user makes in a loop: a list,
 * tuple or float64 array of three numbers goes straight to the kernel. */
static PyObject *py_rotm(PyObject *self, PyObject *const *args, Py_ssize_t nargs) {
  (void)self;
  if (nargs == 4 && args[1] == Py_None) {
    PyObject *v = args[0];
    double w[3];
    int have = 0;
    if ((PyList_CheckExact(v) || PyTuple_CheckExact(v)) && PySequence_Fast_GET_SIZE(v) == 3) {
      PyObject **it = PySequence_Fast_ITEMS(v);
      if (PyFloat_CheckExact(it[0]) && PyFloat_CheckExact(it[1]) && PyFloat_CheckExact(it[2])) {
        w[0] = PyFloat_AS_DOUBLE(it[0]);
        w[1] = PyFloat_AS_DOUBLE(it[1]);
        w[2] = PyFloat_AS_DOUBLE(it[2]);
        have = 1;
      }
    } else if (PyArray_CheckExact(v) && PyArray_NDIM((PyArrayObject *)v) == 1 &&
               PyArray_DIM((PyArrayObject *)v, 0) == 3 &&
               PyArray_TYPE((PyArrayObject *)v) == NPY_DOUBLE &&
               PyArray_ISNOTSWAPPED((PyArrayObject *)v) && PyArray_ISALIGNED((PyArrayObject *)v)) {
      const char *p = PyArray_BYTES((PyArrayObject *)v);
      npy_intp s = PyArray_STRIDE((PyArrayObject *)v, 0);
      w[0] = *(const double *)p;
      w[1] = *(const double *)(p + s);
      w[2] = *(const double *)(p + 2 * s);
      have = 1;
    }
    if (have && args[3] == Py_None) {
      static npy_intp d33[2] = {3, 3};
      _Alignas(16) double b[10];
      PyArrayObject *m = (PyArrayObject *)PyArray_SimpleNew(2, d33, NPY_DOUBLE);
      if (m == NULL) return NULL;
      kvk_rotm(w, b);
      scatter_mat(PyArray_BYTES(m), 3 * sizeof(double), sizeof(double), b);
      return (PyObject *)m;
    }
  }
  return run(&E_ROTM, args, nargs);
}

#define ELEMENTWISE(name, ent)                                                          \
  static PyObject *py_##name(PyObject *self, PyObject *const *args, Py_ssize_t nargs) { \
    (void)self;                                                                         \
    return run(&ent, args, nargs);                                                      \
  }
ELEMENTWISE(extr, E_EXTR)
ELEMENTWISE(impr, E_IMPR)
ELEMENTWISE(axis, E_AXIS)
ELEMENTWISE(transfo, E_TRANSFO)
ELEMENTWISE(tlgt, E_TLGT)
ELEMENTWISE(prod, E_PROD)
ELEMENTWISE(veg2, E_VEG2)

/* ---- local_points (xxxtrcable): steps of points, each in its own frame --- */

/* A step's run is cut into pieces, each resolved with its step's frame: as
 * few as the threads need, so that a long piece keeps the kernel's streamed
 * stores (runs of 8 MB and more), but at most MAX_PIECE points, so that the
 * calling thread still looks at signals every few milliseconds. */
#define MIN_PIECE 65536
#define MAX_PIECE ((npy_intp)1 << 22)

typedef struct {
  int nd; /* leading (step) dimensions */
  npy_intp dims[NPY_MAXDIMS];
  npy_intp npt, piece, pieces; /* points a step, points a piece, pieces a step */
  const char *pts, *org, *frm;
  char *dst;
  npy_intp ps[NPY_MAXDIMS], os[NPY_MAXDIMS], fs[NPY_MAXDIMS], ds[NPY_MAXDIMS];
  npy_intp org_s, frm_s0, frm_s1;
  int mask;
  npy_bool *okp;
  int32_t *codep;
} steps;

static void steps_range(job *j, npy_intp u0, npy_intp u1) {
  const steps *S = (const steps *)j->ctx;
  for (npy_intp u = u0; u < u1; ++u) {
    npy_intp step = u / S->pieces, piece = u % S->pieces, rest = step;
    const char *pts = S->pts, *org = S->org, *frm = S->frm;
    char *dst = S->dst;
    for (int d = S->nd - 1; d >= 0; --d) {
      npy_intp i = rest % S->dims[d];
      rest /= S->dims[d];
      pts += i * S->ps[d];
      org += i * S->os[d];
      frm += i * S->fs[d];
      dst += i * S->ds[d];
    }
    _Alignas(16) double frame[10], resolved[9];
    double origin[3];
    gather_mat(frame, frm, S->frm_s0, S->frm_s1);
    for (int c = 0; c < 3; ++c) origin[c] = *(const double *)(org + c * S->org_s);
    npy_intp first = piece * S->piece;
    npy_intp count = S->npt - first < S->piece ? S->npt - first : S->piece;
    double *out = (double *)dst + 3 * first;
    int32_t f = kvk_trcable_frame(frame, resolved);
    if (f != 0) {
      if (!S->mask) {
        job_failed(j, u, f);
        return;
      }
      for (npy_intp i = 0; i < 3 * count; ++i) out[i] = NAN;
    } else if (count > 0) {
      kvk_trcable_points((int32_t)count, (const double *)pts + 3 * first, origin, resolved, out);
    }
    if (S->okp && piece == 0) {
      S->okp[step] = f == 0;
      S->codep[step] = f == 0 ? 0 : KVK_CODE_OF(f);
    }
  }
}

/* args: points, origin, frame, out, mask, threads. */
static PyObject *py_trcable(PyObject *self, PyObject *const *args, Py_ssize_t nargs) {
  (void)self;
  static const char *routine = "local_points";
  if (nargs != 6) {
    PyErr_SetString(PyExc_TypeError, "local_points: expected 6 arguments");
    return NULL;
  }
  int mask = PyObject_IsTrue(args[4]);
  if (mask < 0) return NULL;
  int asked = threads_arg(args[5]);
  if (asked < 0) return NULL;
  PyArrayObject *pts = NULL, *org = NULL, *frm = NULL, *out = NULL, *ok = NULL, *codes = NULL;
  PyObject *result = NULL;
  steps S;
  memset(&S, 0, sizeof S);
  S.mask = mask;

  if ((pts = as_double(args[0], "points")) == NULL) goto done;
  /* A C-contiguous float64 run of points already is the kernels' layout. */
  if (!PyArray_IS_C_CONTIGUOUS(pts)) {
    PyArrayObject *c = (PyArrayObject *)PyArray_NewCopy(pts, NPY_CORDER);
    if (c == NULL) goto done;
    Py_SETREF(pts, c);
  }
  if (check_core(pts, VEC, "points") < 0) goto done;
  if ((org = as_double(args[1], "origin")) == NULL || check_core(org, VEC, "origin") < 0) goto done;
  if ((frm = as_double(args[2], "frame")) == NULL || check_core(frm, MAT, "frame") < 0) goto done;
  {
    /* Steps: points (..., n, 3) (a single point (3,) is a run of one),
     * origin (..., 3) and frame (..., 3, 3) broadcast over the leading
     * dimensions. */
    int pl = PyArray_NDIM(pts) >= 2 ? PyArray_NDIM(pts) - 2 : 0;
    int ol = PyArray_NDIM(org) - 1, fl = PyArray_NDIM(frm) - 2;
    int nd = pl > ol ? pl : ol;
    if (fl > nd) nd = fl;
    PyArrayObject *arr[3] = {pts, org, frm};
    int lead[3] = {pl, ol, fl};
    const char *names[3] = {"points", "origin", "frame"};
    for (int d = 0; d < nd; ++d) S.dims[d] = 1;
    for (int a = 0; a < 3; ++a)
      for (int d = 0; d < lead[a]; ++d) {
        npy_intp n = PyArray_DIM(arr[a], d), *t = &S.dims[nd - lead[a] + d];
        if (n == *t || n == 1) continue;
        if (*t == 1) {
          *t = n;
          continue;
        }
        PyObject *s = shape_tuple(lead[a], PyArray_DIMS(arr[a]));
        PyErr_Format(PyExc_ValueError,
                     "local_points: %s with leading shape %R does not broadcast with the other "
                     "arguments (leading dimension %zd against %zd)",
                     names[a], s, (Py_ssize_t)n, (Py_ssize_t)*t);
        Py_XDECREF(s);
        goto done;
      }
    S.nd = nd;
    S.npt = PyArray_NDIM(pts) >= 2 ? PyArray_DIM(pts, PyArray_NDIM(pts) - 2) : 1;
    npy_intp odims[NPY_MAXDIMS];
    int ond = PyArray_NDIM(pts) >= 2 ? nd + 2 : 1;
    if (ond > NPY_MAXDIMS) {
      PyErr_SetString(PyExc_ValueError, "local_points: too many dimensions");
      goto done;
    }
    memcpy(odims, S.dims, nd * sizeof(npy_intp));
    odims[ond - 1] = 3;
    if (ond >= 2) odims[ond - 2] = S.npt;
    if (args[3] != Py_None) {
      if ((out = check_array(args[3], "out", ond, odims, 1)) == NULL) goto done;
      if (!PyArray_IS_C_CONTIGUOUS(out)) {
        PyErr_SetString(PyExc_ValueError, "out must be C-contiguous");
        goto done;
      }
    } else if ((out = new_result(ond, odims)) == NULL) {
      goto done;
    }
    /* Each point is read before its own result is written, so out may be
     * points itself; any other overlap reads from a copy. The origins and
     * frames are read per chunk, after earlier chunks wrote: a copy too. */
    if (overlaps(out, pts) && !same_layout(out, pts)) {
      PyArrayObject *c = (PyArrayObject *)PyArray_NewCopy(pts, NPY_CORDER);
      if (c == NULL) goto done;
      Py_SETREF(pts, c);
    }
    for (int a = 1; a < 3; ++a) {
      PyArrayObject **x = a == 1 ? &org : &frm;
      if (overlaps(out, *x)) {
        PyArrayObject *c = (PyArrayObject *)PyArray_NewCopy(*x, NPY_CORDER);
        if (c == NULL) goto done;
        Py_SETREF(*x, c);
      }
    }
    for (int d = 0; d < nd; ++d) {
      int dp = d - (nd - pl), dorg = d - (nd - ol), df = d - (nd - fl);
      S.ps[d] = (dp < 0 || PyArray_DIM(pts, dp) == 1) ? 0 : PyArray_STRIDE(pts, dp);
      S.os[d] = (dorg < 0 || PyArray_DIM(org, dorg) == 1) ? 0 : PyArray_STRIDE(org, dorg);
      S.fs[d] = (df < 0 || PyArray_DIM(frm, df) == 1) ? 0 : PyArray_STRIDE(frm, df);
      S.ds[d] = PyArray_STRIDE(out, d);
    }
    S.pts = PyArray_BYTES(pts);
    S.org = PyArray_BYTES(org);
    S.frm = PyArray_BYTES(frm);
    S.dst = PyArray_BYTES(out);
    S.org_s = PyArray_STRIDE(org, ol);
    S.frm_s0 = PyArray_STRIDE(frm, fl);
    S.frm_s1 = PyArray_STRIDE(frm, fl + 1);
    npy_intp nsteps = 1;
    for (int d = 0; d < nd; ++d) nsteps *= S.dims[d];
    /* A thread is worth it from about 2^18 points (a short step counts as
     * 64 points for its frame). */
    npy_intp work = nsteps * (S.npt + 64);
    int threads = threads_for(asked, work, (npy_intp)1 << 18);
    S.piece = nsteps >= threads ? S.npt : (S.npt + threads - 1) / threads;
    if (S.piece < MIN_PIECE) S.piece = MIN_PIECE;
    if (S.piece > MAX_PIECE) S.piece = MAX_PIECE;
    S.pieces = S.npt > 0 ? (S.npt + S.piece - 1) / S.piece : 1;
    if (mask) {
      ok = (PyArrayObject *)PyArray_SimpleNew(nd, S.dims, NPY_BOOL);
      codes = (PyArrayObject *)PyArray_SimpleNew(nd, S.dims, NPY_INT32);
      if (ok == NULL || codes == NULL) goto done;
      S.okp = (npy_bool *)PyArray_DATA(ok);
      S.codep = (int32_t *)PyArray_DATA(codes);
    }
    npy_intp units = nsteps * S.pieces;
    job j;
    j.range = steps_range;
    j.ctx = &S;
    j.total = units;
    /* Short steps go several to a chunk. */
    j.chunk = S.pieces > 1 ? 1 : (MIN_PIECE / (S.npt + 64) + 1);
    j.raise = !mask;
    if (units > 0 && job_run(&j, threads, work > 4096) < 0) goto done;
    npy_intp failed = job_first_fail(&j);
    if (!mask && failed < units) {
      PyObject *ix = element_index(nd, S.dims, failed / S.pieces);
      if (ix) raise_failure(routine, 1, j.fail_value, ix);
      Py_XDECREF(ix);
      goto done;
    }
    if (mask)
      result = PyTuple_Pack(3, (PyObject *)out, (PyObject *)ok, (PyObject *)codes);
    else {
      result = (PyObject *)out;
      Py_INCREF(out);
    }
  }
done:
  Py_XDECREF(pts);
  Py_XDECREF(org);
  Py_XDECREF(frm);
  Py_XDECREF(out);
  Py_XDECREF(ok);
  Py_XDECREF(codes);
  return result;
}

/* ---- state: slot copies between stores and work arrays ------------------ */

/* A store or work array of n points (n < 0: whatever the array holds). */
static PyArrayObject *state_arg(PyObject *o, const char *name, int nd, npy_intp n, int writable) {
  static const char *const shapes[] = {"", "", "(n, 3)", "(n, 3, 3)", "(n, 3, 3, 3)"};
  npy_intp dims[4] = {n, 3, 3, 3};
  if (n < 0) {
    if (!PyArray_Check(o) || PyArray_NDIM((PyArrayObject *)o) < 1) {
      PyErr_Format(PyExc_TypeError, "%s must be a numpy.ndarray of shape %s", name, shapes[nd]);
      return NULL;
    }
    dims[0] = PyArray_DIM((PyArrayObject *)o, 0);
  }
  return check_array(o, name, nd, dims, writable);
}

/* args: mode, slot, pos_store, frame_store, pos, frames. With mode 0 pos and
 * frames are written, else the stores. Copies are bit for bit, in the
 * library's order: the positions of points 0, 1, ..., n-1, then their
 * frames, each point's doubles read in full before they are written, so
 * overlapping arrays give what the library gives them. */
static PyObject *py_state(PyObject *self, PyObject *const *args, Py_ssize_t nargs) {
  (void)self;
  if (nargs != 6) {
    PyErr_SetString(PyExc_TypeError, "state: expected 6 arguments");
    return NULL;
  }
  long mode = PyLong_AsLong(args[0]);
  if (mode == -1 && PyErr_Occurred()) return NULL;
  PyObject *si = PyNumber_Index(args[1]);
  if (si == NULL) return NULL;
  long slot = PyLong_AsLong(si);
  Py_DECREF(si);
  if (slot == -1 && PyErr_Occurred()) return NULL;
  if (slot < 0 || slot > 2) {
    PyErr_Format(PyExc_ValueError, "slot must be 0, 1 or 2, got %ld", slot);
    return NULL;
  }
  PyArrayObject *ps = NULL, *fs = NULL, *p = NULL, *f = NULL;
  PyObject *result = NULL;
  int w = mode != 0;
  if ((ps = state_arg(args[2], "pos_store", 3, -1, w)) == NULL) goto done;
  npy_intp n = PyArray_DIM(ps, 0);
  if ((fs = state_arg(args[3], "frame_store", 4, n, w)) == NULL) goto done;
  if ((p = state_arg(args[4], "pos", 2, n, !w)) == NULL) goto done;
  if ((f = state_arg(args[5], "frames", 3, n, !w)) == NULL) goto done;
  {
    NPY_BEGIN_THREADS_DEF;
    if (n > 4096) NPY_BEGIN_THREADS;
    npy_intp sps = PyArray_STRIDE(ps, 2), sp = PyArray_STRIDE(p, 1);
    npy_intp fr = PyArray_STRIDE(fs, 2), fc = PyArray_STRIDE(fs, 3);
    npy_intp gr = PyArray_STRIDE(f, 1), gc = PyArray_STRIDE(f, 2);
    for (npy_intp i = 0; i < n; ++i) {
      char *a = PyArray_BYTES(ps) + i * PyArray_STRIDE(ps, 0) + slot * PyArray_STRIDE(ps, 1);
      char *b = PyArray_BYTES(p) + i * PyArray_STRIDE(p, 0);
      char *from = w ? b : a, *to = w ? a : b;
      npy_intp sf = w ? sp : sps, st = w ? sps : sp;
      uint64_t t[3];
      for (int c = 0; c < 3; ++c) memcpy(&t[c], from + c * sf, 8);
      for (int c = 0; c < 3; ++c) memcpy(to + c * st, &t[c], 8);
    }
    for (npy_intp i = 0; i < n; ++i) {
      char *a = PyArray_BYTES(fs) + i * PyArray_STRIDE(fs, 0) + slot * PyArray_STRIDE(fs, 1);
      char *b = PyArray_BYTES(f) + i * PyArray_STRIDE(f, 0);
      char *from = w ? b : a, *to = w ? a : b;
      npy_intp rf = w ? gr : fr, cf = w ? gc : fc, rt = w ? fr : gr, ct = w ? fc : gc;
      uint64_t t[9];
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) memcpy(&t[3 * r + c], from + r * rf + c * cf, 8);
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) memcpy(to + r * rt + c * ct, &t[3 * r + c], 8);
    }
    NPY_END_THREADS;
  }
  result = Py_None;
  Py_INCREF(result);
done:
  Py_XDECREF(ps);
  Py_XDECREF(fs);
  Py_XDECREF(p);
  Py_XDECREF(f);
  return result;
}

static PyObject *py_marker(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  return PyLong_FromLong(1);
}

/* bind(error_type): the exception class the loops raise. */
static PyObject *py_bind(PyObject *self, PyObject *etype) {
  (void)self;
  Py_INCREF(etype);
  Py_XSETREF(error_type, etype);
  Py_RETURN_NONE;
}

/* as_float64(obj, name): what every entry reads its inputs as. */
static PyObject *py_as_float64(PyObject *self, PyObject *const *args, Py_ssize_t nargs) {
  (void)self;
  if (nargs != 2 || !PyUnicode_Check(args[1])) {
    PyErr_SetString(PyExc_TypeError, "as_float64(obj, name)");
    return NULL;
  }
  const char *name = PyUnicode_AsUTF8(args[1]);
  if (name == NULL) return NULL;
  return (PyObject *)as_double(args[0], name);
}

static PyObject *py_default_threads(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  return PyLong_FromLong(default_threads());
}

#define FAST(name) \
  { #name, (PyCFunction)(void (*)(void))py_##name, METH_FASTCALL, NULL }
static PyMethodDef methods[] = {FAST(rotm),
                                FAST(extr),
                                FAST(impr),
                                FAST(axis),
                                FAST(transfo),
                                FAST(tlgt),
                                FAST(prod),
                                FAST(veg2),
                                FAST(trcable),
                                FAST(state),
                                FAST(as_float64),
                                {"marker", py_marker, METH_NOARGS, NULL},
                                {"bind", py_bind, METH_O, NULL},
                                {"default_threads", py_default_threads, METH_NOARGS, NULL},
                                {"release_memory", py_release_memory, METH_NOARGS, NULL},
                                {NULL, NULL, 0, NULL}};

static struct PyModuleDef module = {PyModuleDef_HEAD_INIT,
                                    "kestrovane._loops",
                                    "Element loops over the library's kernels.",
                                    -1,
                                    methods,
                                    NULL,
                                    NULL,
                                    NULL,
                                    NULL};

PyMODINIT_FUNC PyInit__loops(void) {
  import_array();
#ifdef KV_POOL
  /* numpy older at run time than at build time has no handlers: go without. */
  if (PyArray_GetNDArrayCFeatureVersion() >= 0x0000000F) {
    pool_capsule = PyCapsule_New(&pool_handler, "mem_handler", NULL);
    if (pool_capsule == NULL) return NULL;
  }
#endif
  PyObject *m = PyModule_Create(&module);
  if (m == NULL) return NULL;
  const char *mode = kvk_portable() ? "portable" : "system";
  if (strcmp(mode, KESTROVANE_PY_MATH) != 0) {
    PyErr_Format(PyExc_ImportError, "kestrovane: built for math mode %s, kernels are %s",
                 KESTROVANE_PY_MATH, mode);
    Py_DECREF(m);
    return NULL;
  }
  if (PyModule_AddStringConstant(m, "math_mode", mode) < 0) {
    Py_DECREF(m);
    return NULL;
  }
  return m;
}

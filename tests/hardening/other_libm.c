/* A stand-in for another platform's math library, preloaded into the golden
 * check: sin, cos, sincos and acos as the system gives them, one ulp larger
 * in magnitude wherever the argument's last bit is set. Real libraries differ
 * from each other by about that much, at arguments nobody can list. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <string.h>

static double off_by_one_ulp(double x, double r) {
  uint64_t bx, br;
  memcpy(&bx, &x, sizeof bx);
  memcpy(&br, &r, sizeof br);
  if ((bx & 1u) && r != 0.0 && r - r == 0.0) ++br; /* finite, nonzero */
  memcpy(&r, &br, sizeof r);
  return r;
}

typedef double (*unary)(double);
typedef void (*pair)(double, double*, double*);

/* The system's function of that name; copied, since ISO C has no cast from
 * an object pointer to a function pointer. */
static void next_function(const char* name, void* fn, size_t size) {
  void* p = dlsym(RTLD_NEXT, name);
  memcpy(fn, &p, size);
}

static double next_unary(const char* name, double x) {
  unary f;
  next_function(name, &f, sizeof f);
  return f(x);
}

double sin(double x) { return off_by_one_ulp(x, next_unary("sin", x)); }
double cos(double x) { return off_by_one_ulp(x, next_unary("cos", x)); }
double acos(double x) { return off_by_one_ulp(x, next_unary("acos", x)); }
void sincos(double x, double* s, double* c) {
  pair f;
  next_function("sincos", &f, sizeof f);
  f(x, s, c);
  *s = off_by_one_ulp(x, *s);
  *c = off_by_one_ulp(x, *c);
}

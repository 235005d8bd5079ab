/* A C host built with the flags pkg-config gives for the installed tree:
 *   cc -std=c99 c_consumer.c $(pkg-config --cflags --libs kestrovane)
 * It runs the typical request and one rejected call and prints the same
 * transcript as the other hosts; exit status 0 only if every result checked
 * out. No libm: the expected values are constants. */
#include <kestrovane.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

static int failures = 0;

static void expect(int ok, const char *what) {
  if (!ok) {
    fprintf(stderr, "FAIL: %s\n", what);
    ++failures;
  }
}

static int near(double actual, double expected) {
  const double d = actual - expected;
  return d <= 1e-15 && d >= -1e-15;
}

int main(void) {
  printf("marker %d\n", (int)TOLVENARK_ZENT_INTERNAL_Kestrovane());

  const double a[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  /* reference axes */
  const double b[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1}; /* quarter turn about z */
  const double ratio = 0.25;
  double c[9] = {0};
  double angle = 0.0;
  int32_t ierr = 99; /* never cleared on success */
  int32_t status = xxxaxis(a, b, &ratio, c, &angle, &ierr);
  printf("typical request: status %d, ierr %d\n", (int)status, (int)ierr);

  /* An eighth of a turn about z, column by column: cos and sin of pi/8. */
  const double co = 0.92387953251128674, si = 0.38268343236508978;
  const double expected[9] = {co, si, 0, -si, co, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) expect(near(c[i], expected[i]), "frame_c of the request");
  expect(near(angle, 1.5707963267948966), "angle of the request");

  /* Frame B stretched by 1.2: rejected by xxximpr with code 1, outputs kept. */
  const double stretched[9] = {1.2, 0, 0, 0, 1.2, 0, 0, 0, 1.2};
  double before[9];
  memcpy(before, c, sizeof c);
  const double angle_before = angle;
  fflush(stdout);
  status = xxxaxis(a, stretched, &ratio, c, &angle, &ierr);
  printf("rejected call: status %d, ierr %d\n", (int)status, (int)ierr);
  expect(memcmp(c, before, sizeof c) == 0, "frame_c untouched on failure");
  expect(memcmp(&angle, &angle_before, sizeof angle) == 0, "angle untouched on failure");
  return failures == 0 ? 0 : 1;
}

/* Products and the relative rotation matrix: xxxprod turns a frame about its
 * own axes (B = A R), xxxtransfo recovers R = A^T B from the two frames, and
 * xxxveg2 expresses a vector given in reference coordinates in a frame. A
 * frame that does not keep lengths is rejected by xxxtransfo, which has no
 * error code: the status and xxximpr's line are the whole report. */
#include <kestrovane.h>
#include <stdio.h>

#include "show.h"

int main(void) {
  /* Frame A: a quarter turn about z, so its first axis is the reference y. */
  const double frame_a[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  /* R: a turn of 0.5 rad about A's own first axis. */
  const double rotvec[3] = {0.5, 0, 0};
  double r[9], frame_b[9];
  xxxrotm(rotvec, r);
  xxxprod(frame_a, r, frame_b);
  print_matrix("frame B = A R (xxxprod)", frame_b);

  double back[9];
  int32_t status = xxxtransfo(frame_a, frame_b, back);
  printf("xxxtransfo status %d\n", (int)status);
  print_matrix("R again = A^T B (xxxtransfo)", back);
  double worst = 0;
  for (int k = 0; k < 9; ++k) {
    const double d = back[k] > r[k] ? back[k] - r[k] : r[k] - back[k];
    if (d > worst) worst = d;
  }
  printf("largest difference from R below 1e-15: %s\n", worst < 1e-15 ? "yes" : "no");

  /* Gravity, in reference coordinates, seen from frame B: its components
   * along B's three axes. The mode argument is never read. */
  const double gravity[3] = {0, 0, -9.81};
  const int32_t mode = 0;
  double in_b[3];
  xxxveg2(&mode, gravity, frame_b, in_b);
  print_vector("gravity in frame B (xxxveg2)", in_b);

  /* Frame B scaled by 2: its column lengths multiply to 8, not 1. */
  double scaled[9];
  for (int k = 0; k < 9; ++k) scaled[k] = 2 * frame_b[k];
  fflush(stdout);
  status = xxxtransfo(frame_a, scaled, back);
  printf("rejected call: status %d\n", (int)status);
  return 0;
}

/*
 * kestrovane.h -- frame geometry for a cable model.
 *
 * This header is the whole contract of libkestrovane. It is plain C99 and
 * also compiles as C++ (the entries are then extern "C" and noexcept). The
 * entries below follow the library's own layers: rotation algebra (xxxprod,
 * xxxveg2, xxxrotm, xxxextr), frame relations (xxximpr, xxxaxis, xxxtransfo,
 * xxxtlgt) and cable data (xxxtrcable, xxxstate).
 *
 * CONVENTIONS
 *
 *   Every argument is passed by address, scalars included. Integers are
 *   int32_t, reals are IEEE-754 doubles. Inputs are const. Arrays need only
 *   the ordinary alignment of double.
 *
 *   Vector3  three consecutive doubles x, y, z. A run of points holds point i
 *            at doubles 3i .. 3i+2.
 *   Matrix3  nine consecutive doubles, column by column: element (r, c),
 *            counted from 1, is double (r-1) + 3(c-1). Column 1 is doubles
 *            0..2, column 2 is 3..5, column 3 is 6..8. Matrices act on column
 *            vectors: (M v)_r = M(r,1) v.x + M(r,2) v.y + M(r,3) v.z.
 *   Frame    a Matrix3 whose columns are the unit axes of a right-handed
 *            local system, in reference coordinates. A vector is expressed
 *            in the frame by its components along the columns (xxxveg2).
 *   Rotation vector
 *            a Vector3 whose direction is the axis and whose length is the
 *            angle in radians (right-hand rule). xxxrotm(w) is
 *            cos t I + (1 - cos t) k k^T + sin t [k]x, with t = |w|, k = w/t.
 *
 *   Each entry lists its arguments as
 *     name   in | out | in/out   element count   what it may share storage with
 *   An output that "may overlap" an input may share any of its doubles with
 *   it: every such input is read in full before the output is written.
 *   Overlaps not listed are outside the contract.
 *
 * RESULTS
 *
 *   Status   int32_t: 0 on success, 1 on failure, never anything else.
 *   ierr     written only on failure, with the code of the routine that found
 *            the fault; never cleared on success (preset it if you need a
 *            clean value). Enclosing routines pass the inner code up as is.
 *   Diagnostic line
 *            a rejected call writes exactly one line, at most 33 bytes, to
 *            the C standard output, from the routine that found the fault:
 *              " ***xxxextr* ERROR: "
 *              " ***xxximpr* ERROR: " followed by the code, right-aligned in
 *                                     a field of 12 characters
 *              " ***xxxtlgt* ERROR: " followed by the code, likewise
 *            Nothing else is ever printed or logged. The line is one stdio
 *            call, then an fflush: one fwrite on a byte-oriented stdout,
 *            and on an unoriented one, which that fwrite orients to bytes
 *            as the host's own first printf would; one fputws of the same
 *            characters on a stdout the host has made wide (fwide(stdout,
 *            1), wprintf), so the line appears there too. Either way it is
 *            never split by another thread's stdio output and keeps its
 *            place among the host's own output when the host writes
 *            through the same C runtime's stdout. On Windows that means a
 *            host linked to msvcrt.dll, the runtime this library uses (it
 *            has no stream orientation: the line is always bytes); a host
 *            on another runtime (the UCRT of current compilers, a debug
 *            runtime) has a stdout buffer of its own, and its lines and
 *            ours can come out in either order.
 *            System calls: stdio hands a byte line to the system in one
 *            write when stdout's buffer has room for it after what the host
 *            has left pending there (unbuffered: always); otherwise, as for
 *            any output, it writes the full buffer and then the rest of the
 *            line. A buffer the host gives stdout with setvbuf keeps every
 *            line in one write when it is at least 64 bytes and the host
 *            leaves at most 31 bytes pending (or flushes) before a call that
 *            may fail. glibc converts a wide stdout's output to bytes in
 *            pieces, so there a line can take several writes (16 bytes each
 *            in glibc 2.36), still whole and in order.
 *
 * GUARANTEES
 *
 *   Sums and products are evaluated left to right as documented, lengths are
 *   sqrt((x*x + y*y) + z*z) without scaling, and the library is built without
 *   FMA contraction or fast-math: results are identical to the last bit on
 *   every build (in the default floating-point environment, below), apart
 *   from the platform math library's sin, cos and acos.
 *   Which of those a build uses is fixed when it is built (KESTROVANE_MATH):
 *   a "portable" build (the default on every platform since 1.1.0) uses the
 *   library's own correctly rounded sin, cos and acos, so its bits are the
 *   same on every platform, CPU and compiler; a "system" build
 *   (-DKESTROVANE_MATH=system, the Linux default before 1.1.0) calls the
 *   platform's libm, so its bits are the same across compilers and flags on
 *   one platform and libm version. The two differ only where the libm is not
 *   correctly rounded: for glibc 2.36, about 0.05 % of calls, where the
 *   function's result moves by one ulp. On x86-64 Linux a portable build
 *   picks its FMA or plain path at load time, once per entry for xxxrotm,
 *   xxxextr, xxximpr, xxxaxis and xxxtransfo and once per math function
 *   elsewhere, through ifunc resolvers that read CPUID and write nothing;
 *   both give the same bits.
 *   No routine tests for NaN: a NaN passes every check (status 0, no line)
 *   and reaches every output computed from it; xxxextr computes some outputs
 *   without an off-diagonal element, so there a NaN can vanish (see WHAT THE
 *   CHECKS DO NOT SEE). A NaN output is a NaN; its
 *   sign and payload are not promised (where two NaNs meet, which one comes
 *   out depends on operand order). xxxstate copies every pattern exactly.
 *
 *   The success path of every entry allocates nothing, takes no lock, makes
 *   no system call and touches no state outside its arguments. The failure
 *   path of xxxextr, xxximpr and xxxtlgt (and of the entries that call them)
 *   writes its line through stdio, and does what that does:
 *   - fwrite (or fputws) and fflush each take stdout's stream lock;
 *   - in a process that has never written to stdout, the C library
 *     allocates the stream's buffer on that first write (one malloc, kept
 *     until exit; glibc adds a second, the wide buffer, on a wide stdout).
 *     A host that needs the failure path free of allocation writes to
 *     stdout once at start-up, or gives stdout a buffer of its own with
 *     setvbuf (64 bytes or more, see Diagnostic line);
 *   - the write is an ordinary system call: it blocks while stdout (a full
 *     pipe, say) cannot take it, and when stdout is a pipe whose reader has
 *     gone (host | head -1) it raises SIGPIPE, whose default action ends
 *     the host (status 141 in a shell), as any write to that stdout would.
 *     A host that ignores or handles SIGPIPE gets its status and ierr as
 *     usual: a failed write (EPIPE, a full disk, a closed stdout) changes
 *     neither, and the outputs stay untouched.
 *   So a call that may be rejected is not async-signal-safe: do not make
 *   one from a signal handler, nor in a child after fork in a
 *   multi-threaded host. No entry keeps state, installs a handler or throws.
 *   Any number of threads may call at once on separate arrays.
 *   Addresses, counts and slot numbers are trusted, not checked.
 *
 * FLOATING-POINT ENVIRONMENT
 *
 *   Results, statuses and bits are promised for the C default environment:
 *   rounding to nearest, no flush-to-zero (FTZ), no denormals-are-zero
 *   (DAZ). The library neither sets nor restores the environment: every
 *   operation runs in the calling thread's. A host built with -ffast-math
 *   or -Ofast runs with FTZ and DAZ set from start-up (crtfastmath.o sets
 *   both on x86); fesetround changes the rounding. In any such environment:
 *   - every call returns, reads and writes only its arguments and the
 *     library's own tables, and its status, ierr and line come from the
 *     same checks, applied to the values as computed there;
 *   - the thresholds move. Under FTZ or DAZ a square below the smallest
 *     normal double is zero, so a length is zero once every component is
 *     below 2^-511 (about 1.49e-154) rather than about 1.6e-162:
 *     xxxtlgt((3e-155, 2e-155, 1e-155), (0, 1, 0)) is fault 2, xxxrotm of
 *     (1e-155, 0, 0) is the identity exactly, and DAZ reads every
 *     subnormal input as zero in arithmetic (xxxstate still copies it
 *     exactly);
 *   - bits are not promised. Every sum and product rounds in the host's
 *     mode. The portable sin, cos and acos stay mode-dependent too: they
 *     are correctly rounded only in the default environment. Measured
 *     against it: under FTZ and DAZ with rounding to nearest, no bit
 *     differed over 2e6 arguments down to 2^-1000; rounding downward or
 *     toward zero, at most 1 ulp off; rounding upward, at most 1 ulp off
 *     above 3.15 but up to 16384 ulps below (a relative error below 4e-12,
 *     an absolute one below 1.2e-16), and sincos no longer always equal to
 *     sin and cos. A system build's come from the platform libm in
 *     whatever mode it is given.
 *
 * WHAT THE CHECKS DO NOT SEE
 *
 *   The frame checks of xxximpr test only the product of a frame's column
 *   lengths, and xxxextr only the range of the trace. So:
 *   - Reflections (determinant -1) and sheared frames with unit columns pass
 *     and give a rotation vector that describes neither frame: xxximpr of the
 *     identity and diag(1, 1, -1) is (0, 0, 0) with status 0.
 *   - The trace check cannot tell a rotation from any other matrix with the
 *     same trace: ones((3, 3)), trace 3, passes and gives (0, 0, 0).
 *   - NaN passes everywhere. Off the diagonal of a matrix given to xxxextr
 *     it is used only by the general axis, which is discarded when sin t is
 *     0, and by the half-turn signs, where it counts as negative: the
 *     identity with one NaN off the diagonal gives (0, 0, 0), status 0.
 *     An infinity is caught only where it pushes a
 *     tested quantity past its tolerance: an infinite element of frame B
 *     makes a column length infinite (xxximpr code 1), one of frame A
 *     usually makes the columns of A^T B infinite (code 2), one on the
 *     diagonal of a matrix given to xxxextr makes the trace out of range.
 *     Where it meets a zero or another infinity it turns into NaN (0 * inf,
 *     inf - inf, inf / inf), which then passes: an infinite off-diagonal
 *     element of A against the identity gives three NaNs, an infinite
 *     rotation vector nine NaNs, an infinite tangent or reference a frame of
 *     NaNs with status 0. An infinite
 *     off-diagonal element of a matrix given to xxxextr can come out as an
 *     infinite component of the rotation vector.
 *   - xxxextr accepts a cosine (trace - 1)/2 up to 1e-12 outside [-1, 1].
 *     Near the identity and near a half turn the trace of A^T B sits at an
 *     end of its range, so there the frames must be orthonormal to about
 *     1e-12. Frames printed with 6 or 9 decimals are not: xxximpr(A, A) on
 *     such a frame is rejected about half the time. Rebuild frames read from
 *     text before use, for instance with xxxtlgt(column 1, column 2): it
 *     keeps column 1's direction and column 2's plane and returns a frame
 *     orthonormal to rounding.
 *
 * ACCURACY
 *
 *   The angle of a rotation matrix is the arccosine of its trace, so the
 *   accuracy follows the angle t. These are bounds, each measured under
 *   over 1e6 calls per entry and angle range (docs/accuracy.md, "Bounds"):
 *   - from 1e-4 to 3 rad every rotation entry is within 1e-13 rad;
 *   - towards a half turn the error grows like eps / (pi - t)^2, to at most
 *     2.5e-9 rad at pi - 1e-3;
 *   - inside the half-turn band (|trace + 1| <= 1e-6, which for a rotation
 *     is t >= pi - 1.00000004e-3) the axis comes from the diagonal and is
 *     accurate to about (pi - t)/2, so the rotation is within 1.5e-3 rad;
 *   - at an exact half turn, about any axis, within 4e-8 rad (the
 *     arccosine's sqrt(|trace + 1|)), or 4e-6 where an axis component below
 *     1e-6 keeps a sign the symmetric part does not decide;
 *   - a rotation below 1e-8 rad always comes back as zero, and one up to
 *     about 3e-8 rad (xxxextr) or 6e-8 rad (xxximpr, xxxaxis, xxxtransfo,
 *     whose A^T B adds its own rounding) can, depending on the axis.
 */
#ifndef KESTROVANE_H
#define KESTROVANE_H

#include <stdint.h>
#include "kestrovane_version.h"

#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(KESTROVANE_BUILD)
#define KESTROVANE_API __declspec(dllexport)
#else
#define KESTROVANE_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) && defined(KESTROVANE_BUILD)
#define KESTROVANE_API __attribute__((visibility("default")))
#else
#define KESTROVANE_API
#endif

#if defined(__cplusplus)
#define KESTROVANE_NOEXCEPT noexcept
extern "C" {
#else
#define KESTROVANE_NOEXCEPT
#endif

/* Marker entry: returns 1 and does nothing else. Lets a host check that it
 * has loaded this library. */
KESTROVANE_API int32_t TOLVENARK_ZENT_INTERNAL_Kestrovane(void) KESTROVANE_NOEXCEPT;

/* ============================================================ rotation */

/* xxxprod: mat_c = mat_a * mat_b, each element summed left to right
 * (C(i,j) = A(i,1)B(1,j) + A(i,2)B(2,j) + A(i,3)B(3,j)).
 *   mat_a   in    9   Matrix3
 *   mat_b   in    9   Matrix3
 *   mat_c   out   9   Matrix3; may overlap mat_a and mat_b */
KESTROVANE_API void xxxprod(const double *mat_a, const double *mat_b,
                            double *mat_c) KESTROVANE_NOEXCEPT;

/* xxxveg2: res = mat^T vec, the components of vec along mat's columns
 * (res.x = m[0] v.x + m[1] v.y + m[2] v.z, and so on).
 *   mode    in    1   never read (kept for existing calling sequences)
 *   vec     in    3   Vector3
 *   mat     in    9   Matrix3
 *   res     out   3   Vector3; may overlap vec and mat */
KESTROVANE_API void xxxveg2(const int32_t *mode, const double *vec, const double *mat,
                            double *res) KESTROVANE_NOEXCEPT;

/* xxxrotm: the rotation matrix of a rotation vector (formula above).
 *   rotvec  in    3   rotation vector w
 *   mat     out   9   Matrix3; may overlap rotvec
 * The zero vector, and any vector whose squared components all vanish
 * (every component below about 1.6e-162; below 2^-511, about 1.49e-154,
 * under flush-to-zero or denormals-are-zero), gives the identity exactly. The
 * angle is not reduced: sin and cos see |w| as it is. A component above
 * about 1.3e154 overflows |w|, and that or an infinite component gives nine
 * NaNs. */
KESTROVANE_API void xxxrotm(const double *rotvec, double *mat) KESTROVANE_NOEXCEPT;

/* xxxextr: the rotation vector of the rotation matrix `mat`.
 *   mat     in    9   Matrix3, a rotation
 *   rotvec  out   3   rotation vector; may overlap mat
 *   ierr    out   1   1 on failure, untouched on success
 * Steps: tr = (m[0] + m[4]) + m[8]; cs = (tr - 1)/2, clamped to [-1, 1]
 * once within the tolerance; t = acos(cs).
 *   |tr + 1| > 1e-6: the axis is the antisymmetric part over 2 sin t (zero
 *       when sin t is 0), so rotvec = t (m[5]-m[7], m[6]-m[2], m[1]-m[3])
 *       / (2 sin t).
 *   |tr + 1| <= 1e-6, the half-turn band (for a rotation: t at least
 *       pi - 1.00000004e-3): the axis magnitudes come from the diagonal,
 *       sqrt(|(m[ii] + 1)/2|), their relative signs from the symmetric part
 *       and the sense from the antisymmetric part. At an exact half turn,
 *       which has no sense (both opposite axes are the same rotation), the
 *       x component is made negative (else y, else z) and the others take
 *       their signs from m[3] and m[2] (m[7] when x is exactly 0) where
 *       those agree with the symmetric part's signs on every component above
 *       1e-6, and from the symmetric part otherwise: diag(1, -1, -1) gives
 *       (-pi, -0, -0). The axis is not normalised again; inside the band it
 *       is accurate to about (pi - t)/2.
 * For a rotation matrix |rotvec| lies in [0, pi], up to 2 ulps above the
 * double nearest pi; a matrix that passes the trace test without being
 * orthogonal can give more.
 * Failure (code 1): |cs| > 1.000000000001, before clamping. Line
 * " ***xxxextr* ERROR: ", *ierr = 1, rotvec untouched. */
KESTROVANE_API int32_t xxxextr(const double *mat, double *rotvec,
                               int32_t *ierr) KESTROVANE_NOEXCEPT;

/* ============================================================ frames */

/* xxximpr: the rotation vector, in A's axes, of the relative matrix A^T B,
 * after checking both frames.
 *   frame_a in    9   Frame A
 *   frame_b in    9   Frame B
 *   rotvec  out   3   rotation vector of A^T B (xxxextr); may overlap either
 *                     frame
 *   ierr    out   1   code on failure, untouched on success
 * Failure, rotvec untouched:
 *   code 1, xxximpr line: B's column lengths multiply to a value off from 1
 *           by more than 0.1 (|d^3| > 0.001 with d = L1 L2 L3 - 1);
 *   code 2, xxximpr line: the columns of A^T B fail the same test (A does
 *           not preserve lengths);
 *   code 1, xxxextr line: the trace of A^T B is out of range.
 * A relative rotation below 1e-8 rad comes back as exactly zero, one up to
 * about 6e-8 rad can (ACCURACY), and A equal to B always does. */
KESTROVANE_API int32_t xxximpr(const double *frame_a, const double *frame_b, double *rotvec,
                               int32_t *ierr) KESTROVANE_NOEXCEPT;

/* xxxaxis: the frame at `ratio` along the rotation from frame A to frame B.
 *   frame_a in    9   Frame A
 *   frame_b in    9   Frame B
 *   ratio   in    1   fraction of the relative angle
 *   frame_c out   9   Frame; may overlap frame_a, frame_b and ratio
 *   angle   out   1   the full relative angle |v|, written after frame_c;
 *                     may overlap any input
 *   ierr    out   1   code on failure, untouched on success
 * Steps: v = xxximpr(A, B); *angle = |v|; u = v/|v| (or (0,0,1) when |v|
 * is 0); frame_c = A * xxxrotm((ratio*|v|) u).
 * Ratio 0 gives A. Ratio 1 gives B up to rounding while the relative angle
 * lies between about 6e-8 rad and pi - 1e-3. Below that the relative
 * rotation can come back as zero (always below 1e-8 rad, depending on the
 * axis and the frames' rounding up to about 6e-8), and then every ratio
 * gives A exactly, with elements up to that angle from B's. Inside the half-turn band the axis follows xxxextr's
 * band rule, so ratio 1 can land up to about 1.5e-3 rad away from B. Other
 * ratios interpolate or extrapolate.
 * `angle` lies in [0, pi] for exact rotations; for frames orthonormal to
 * rounding it can reach 2 ulps above the double nearest pi, and for frames
 * that pass the checks without being orthonormal more (about 5.3 for
 * (-0.99, 0.25, 0, -0.25, -0.99, 0, 0, 0, 1) against the identity).
 * Failure: status 1 from xxximpr/xxxextr, with their line and code in *ierr;
 * frame_c and angle untouched. */
KESTROVANE_API int32_t xxxaxis(const double *frame_a, const double *frame_b, const double *ratio,
                               double *frame_c, double *angle, int32_t *ierr) KESTROVANE_NOEXCEPT;

/* xxxtransfo: the relative rotation A^T B as a rotation matrix rebuilt from
 * its rotation vector.
 *   frame_a in    9   Frame A
 *   frame_b in    9   Frame B
 *   mat     out   9   Matrix3; may overlap either frame
 * Steps: v = xxximpr(A, B); t = |v|; u = v/t (or (0,0,1) when t is 0);
 * mat = xxxrotm(t u). Normalising and rescaling rounds, so mat is not
 * always xxxrotm(v) to the bit; it is the rotation xxxaxis applies at
 * ratio 1. The result is orthonormal to rounding even for frames slightly
 * off from orthonormal; inside the half-turn band it follows xxxextr's band
 * rule and can differ from A^T B.
 * Failure: status 1 with the line of xxximpr or xxxextr; there is no error
 * code argument; mat untouched. */
KESTROVANE_API int32_t xxxtransfo(const double *frame_a, const double *frame_b,
                                  double *mat) KESTROVANE_NOEXCEPT;

/* xxxtlgt: a right-handed orthonormal frame from a tangent T and a
 * reference U.
 *   tangent in    3   Vector3 T, any length
 *   ref     in    3   Vector3 U, any length
 *   frame   out   9   Frame; may overlap tangent and ref
 *   ierr    out   1   code on failure, untouched on success
 * Column 1 = t = T/|T|, column 3 = n = t x u / |t x u| (u = U/|U|),
 * column 2 = n x t (the part of U square to T, on U's side).
 * Lengths are plain sqrt((x*x + y*y) + z*z), not scaled: a vector whose
 * components are all below about 1.6e-162 in magnitude has length 0 (a
 * tangent of length 1e-300 is fault 2; under flush-to-zero or
 * denormals-are-zero the bound is 2^-511, about 1.49e-154), and a component
 * above about 1.3e154 overflows the length, so the unit vector comes out
 * zero and the call ends in fault 3 (with column 1 zero when it is the
 * tangent).
 * Failure, with the xxxtlgt line and the code in *ierr, examined in this
 * order:
 *   1  |U| computes to 0              frame untouched
 *   2  |T| computes to 0              frame untouched
 *   3  |t x u| computes to 0          column 1 = t, column 3 = t x u as
 *                                     computed, column 2 untouched
 *   4  the built frame is not         frame fully written as built
 *      orthonormal: its mean squared
 *      column length is off from 1 by more than 1e-8, or one of the dot
 *      products of two columns, ((x x' + y y') + z z'), exceeds 1e-8 in
 *      magnitude. Tangent and reference less than about 1e-8 rad apart
 *      usually end here: their cross product is mostly rounding.
 * NaN passes every test. */
KESTROVANE_API int32_t xxxtlgt(const double *tangent, const double *ref, double *frame,
                               int32_t *ierr) KESTROVANE_NOEXCEPT;

/* ============================================================ cable */

/* xxxtrcable: expresses *npt points in the local system with origin
 * `origin` and axes M = xxxrotm(xxximpr(I, frame)), the frame rebuilt from
 * its rotation vector:  local[i] = M^T (points[i] - origin).
 *   npt     in    1        number of points; <= 0 writes nothing
 *   points  in    3*npt    Vector3 run
 *   origin  in    3        Vector3, read once before the first point
 *   frame   in    9        Frame B, checked even when *npt <= 0
 *   local   out   3*npt    Vector3 run; may be points itself (the same
 *                          address) or lie apart from it, and may overlap
 *                          frame and origin
 *   ierr    out   1        code on failure, untouched on success
 * Points are resolved in increasing order, each read before its own result
 * is written. Inside the half-turn band M follows xxxextr's band rule and
 * can be far from B.
 * Failure: status 1 with the line of xxximpr (code 1) or xxxextr (code 1);
 * local untouched. */
KESTROVANE_API int32_t xxxtrcable(const int32_t *npt, const double *points, const double *origin,
                                  const double *frame, double *local,
                                  int32_t *ierr) KESTROVANE_NOEXCEPT;

/* xxxstate: copies one slot of every point between the three-slot stores and
 * the work arrays, bit for bit.
 *   mode        in       1        0 reads the slot out of the stores; any
 *                                 other value writes it into them
 *   slot        in       1        0, 1 or 2 (not checked; not read when
 *                                 *npoint <= 0)
 *   npoint      in       1        number of points n; <= 0 touches nothing
 *   pos_store   in/out   9n       slot s, component c of point i at 9i+3s+c
 *   frame_store in/out   27n      slot s, element e of point i at 27i+9s+e
 *   pos         in/out   3n       component c of point i at 3i+c
 *   frames      in/out   9n       element e of point i at 9i+e
 * Mode 0 writes pos and frames and only reads the stores; any other mode
 * writes slot *slot of the stores (the other slots keep their contents) and
 * only reads pos and frames.
 * The four arrays may overlap in any way. The three integers are read once,
 * before the first copy. The copies then run in a fixed order: the
 * positions of points 0, 1, ..., n-1, then their frames, each point's 3 or 9
 * doubles read in full before they are written (as memmove does), and an
 * overlap gives exactly the result of that sequence. Reading a slot into
 * work arrays that start where the stores start, for instance, is the plain
 * gather.
 * The arrays must hold *npoint points: this is not checked. */
KESTROVANE_API void xxxstate(const int32_t *mode, const int32_t *slot, const int32_t *npoint,
                             double *pos_store, double *frame_store, double *pos,
                             double *frames) KESTROVANE_NOEXCEPT;

#if defined(__cplusplus)
}
#endif

#endif /* KESTROVANE_H */

! A cable model's view of the library, in Fortran: frames along a cable from
! its tangents (xxxtlgt), the rotation from each frame to the next in the
! first one's axes (xxximpr), the nodes' positions and frames kept in slot 1
! of the three-slot stores and read back (xxxstate), and one call that the
! library rejects. Arrays are the library's own layout: a frame is (3, 3)
! with its axes as columns, a run of points (3, n), the stores
! (3, 3, n) and (3, 3, 3, n) with the slot as the second-to-last index.
program cable_frames
  use, intrinsic :: iso_c_binding, only: c_double, c_int32_t
  use, intrinsic :: iso_fortran_env, only: output_unit, int64
  use kestrovane
  implicit none

  integer, parameter :: nodes = 5
  real(c_double) :: points(3, nodes), tangents(3, nodes), frames(3, 3, nodes)
  real(c_double) :: up(3), w(3), pos_store(3, 3, nodes), frame_store(3, 3, 3, nodes)
  real(c_double) :: pos_back(3, nodes), frames_back(3, 3, nodes), s
  integer(c_int32_t) :: status, ierr, mode, slot, npoint
  integer :: i

  print '(a, i0)', 'marker ', TOLVENARK_ZENT_INTERNAL_Kestrovane()

  ! A cable sagging between two ends 4 m apart: z = s (s - 4) / 8, and its
  ! derivative in s as the tangent.
  do i = 1, nodes
    s = i - 1
    points(:, i) = [s, 0.0_c_double, s * (s - 4) / 8]
    tangents(:, i) = [1.0_c_double, 0.0_c_double, (2 * s - 4) / 8]
  end do
  up = [0.0_c_double, 0.0_c_double, 1.0_c_double]
  ierr = 0

  do i = 1, nodes
    status = xxxtlgt(tangents(:, i), up, frames(:, :, i), ierr)
    if (status /= 0) error stop 1
    print '(a, i0, a, 3f8.4, a, 3f8.4)', 'node ', i, '  tangent', shown(frames(:, 1, i)), &
      '  normal', shown(frames(:, 2, i))
  end do

  ! The cable sags in the x-z plane, so every rotation is about the third
  ! axis, t x up, which points along -y here.
  do i = 1, nodes - 1
    status = xxximpr(frames(:, :, i), frames(:, :, i + 1), w, ierr)
    if (status /= 0) error stop 1
    print '(a, i0, a, i0, a, 3f9.5)', 'rotation ', i, ' -> ', i + 1, ':', shown(w)
  end do

  ! Write slot 1 of every node (mode 1), then read it back (mode 0).
  pos_store = 0
  frame_store = 0
  npoint = nodes
  slot = 1
  mode = 1
  call xxxstate(mode, slot, npoint, pos_store, frame_store, points, frames)
  mode = 0
  call xxxstate(mode, slot, npoint, pos_store, frame_store, pos_back, frames_back)
  print '(a, 3f8.4)', 'slot 1 of node 3 holds', pos_store(:, 2, 3)
  print '(a, l1)', 'read back bit for bit: ', &
    all(transfer(pos_back, [0_int64]) == transfer(points, [0_int64])) .and. &
    all(transfer(frames_back, [0_int64]) == transfer(frames, [0_int64]))

  ! A vertical tangent against a vertical reference: no frame. The library
  ! writes its line through C's stdout, so flush ours first to keep order.
  flush (output_unit)
  status = xxxtlgt(up, up, frames(:, :, 1), ierr)
  print '(a, i0, a, i0)', 'rejected call: status ', status, ', ierr ', ierr

contains

  ! A value below the printed digits shows as 0: the sign of rounding noise
  ! (-1e-17) would otherwise print as -0.0000.
  elemental function shown(x) result(y)
    real(c_double), intent(in) :: x
    real(c_double) :: y
    y = merge(0.0_c_double, x, abs(x) < 5e-13_c_double)
  end function
end program

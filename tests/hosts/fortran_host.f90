! A Fortran host of the library through the interface module: the typical
! request (the frame a quarter of the way from A to B, a quarter turn about
! z) and one call the library rejects. It prints the same transcript as the
! C and C++ hosts, which the test compares line for line with the library's
! diagnostic line in its place, and stops with a non-zero code if any result
! is wrong.
program fortran_host
  use, intrinsic :: iso_c_binding, only: c_double, c_int32_t
  use, intrinsic :: iso_fortran_env, only: output_unit, error_unit, int64
  use kestrovane
  implicit none

  real(c_double), parameter :: co = 0.92387953251128674_c_double  ! cos(pi/8)
  real(c_double), parameter :: si = 0.38268343236508978_c_double  ! sin(pi/8)
  real(c_double), parameter :: half_pi = 1.5707963267948966_c_double
  real(c_double), parameter :: tol = 4 * epsilon(1.0_c_double)

  real(c_double) :: a(3, 3), b(3, 3), stretched(3, 3), c(3, 3), before(3, 3), expected(3, 3)
  real(c_double) :: ratio, angle, angle_before
  integer(c_int32_t) :: status, ierr
  integer :: failures

  failures = 0
  write (output_unit, '(a, i0)') 'marker ', TOLVENARK_ZENT_INTERNAL_Kestrovane()

  ! Element (r, c) of the library's column-by-column layout is a(r, c).
  a = reshape([1, 0, 0, 0, 1, 0, 0, 0, 1], [3, 3])
  b = reshape([0, 1, 0, -1, 0, 0, 0, 0, 1], [3, 3])
  ratio = 0.25_c_double
  c = 0
  angle = 0
  ierr = 99  ! never cleared on success
  status = xxxaxis(a, b, ratio, c, angle, ierr)
  write (output_unit, '(a, i0, a, i0)') 'typical request: status ', status, ', ierr ', ierr

  ! An eighth of a turn about z: column 1 is (cos, sin, 0).
  expected = reshape([co, si, 0.0_c_double, -si, co, 0.0_c_double, &
                      0.0_c_double, 0.0_c_double, 1.0_c_double], [3, 3])
  call expect(all(abs(c - expected) <= tol), 'frame_c of the request')
  call expect(abs(angle - half_pi) <= tol, 'angle of the request')

  ! Frame B stretched by 1.2: rejected by xxximpr with code 1, outputs kept.
  stretched = 1.2_c_double * a
  before = c
  angle_before = angle
  ! The library writes through C's stdout; flush ours first to keep order.
  flush (output_unit)
  status = xxxaxis(a, stretched, ratio, c, angle, ierr)
  write (output_unit, '(a, i0, a, i0)') 'rejected call: status ', status, ', ierr ', ierr
  call expect(all(transfer(c, [0_int64]) == transfer(before, [0_int64])) .and. &
              transfer(angle, 0_int64) == transfer(angle_before, 0_int64), &
              'outputs untouched on failure (same bits)')
  flush (output_unit)

  if (failures /= 0) error stop 1

contains

  subroutine expect(ok, what)
    logical, intent(in) :: ok
    character(*), intent(in) :: what
    if (.not. ok) then
      write (error_unit, '(2a)') 'FAIL: ', what
      failures = failures + 1
    end if
  end subroutine

end program fortran_host

! kestrovane.f90 -- Fortran interface to libkestrovane.
!
! Compile this file with your own compiler into the program that calls the
! library (module files are specific to one compiler), then link with
! -lkestrovane. The C header kestrovane.h is the contract; this module only
! restates its prototypes for Fortran.
!
! Every argument is passed by reference, as the library expects, so no
! dummy argument here has VALUE. Integers are integer(c_int32_t) and reals
! real(c_double). A Matrix3 or Frame is a real(c_double) array (3, 3): the
! library's column-by-column order is Fortran's own, so element (r, c) of the
! header is a(r, c) here. A run of points is an array (3, npt).
!
! Outputs are intent(inout): a rejected call leaves them as they were, and
! ierr is written only on failure, never cleared on success. The library
! allows some outputs to share storage with inputs (see the header), but
! Fortran does not let one actual argument stand for an intent(in) and an
! intent(inout) dummy of the same call: pass a copy instead.
!
! The stores of xxxstate hold three slots a point: pos_store(3, 3, npoint) is
! pos_store(component, slot + 1, point), frame_store(3, 3, 3, npoint) is
! frame_store(row, column, slot + 1, point). The slot argument itself is the
! library's 0, 1 or 2.
module kestrovane
  use, intrinsic :: iso_c_binding, only: c_double, c_int32_t
  implicit none
  private
  public :: TOLVENARK_ZENT_INTERNAL_Kestrovane, xxxaxis, xxxextr, xxximpr, xxxprod, xxxrotm, &
            xxxstate, xxxtlgt, xxxtransfo, xxxtrcable, xxxveg2

  interface
    ! Returns 1: lets a program check that it linked or loaded this library.
    function TOLVENARK_ZENT_INTERNAL_Kestrovane() result(marker) &
        bind(C, name='TOLVENARK_ZENT_INTERNAL_Kestrovane')
      import :: c_int32_t
      integer(c_int32_t) :: marker
    end function

    ! The frame at ratio along the rotation from frame_a to frame_b, and the
    ! full angle between them. Status 0 or 1.
    function xxxaxis(frame_a, frame_b, ratio, frame_c, angle, ierr) result(status) &
        bind(C, name='xxxaxis')
      import :: c_double, c_int32_t
      real(c_double), intent(in) :: frame_a(3, 3), frame_b(3, 3), ratio
      real(c_double), intent(inout) :: frame_c(3, 3), angle
      integer(c_int32_t), intent(inout) :: ierr
      integer(c_int32_t) :: status
    end function

    ! The rotation vector of the rotation matrix mat. Status 0 or 1.
    function xxxextr(mat, rotvec, ierr) result(status) bind(C, name='xxxextr')
      import :: c_double, c_int32_t
      real(c_double), intent(in) :: mat(3, 3)
      real(c_double), intent(inout) :: rotvec(3)
      integer(c_int32_t), intent(inout) :: ierr
      integer(c_int32_t) :: status
    end function

    ! The rotation vector, in frame_a's axes, of transpose(frame_a) frame_b,
    ! after checking both frames. Status 0 or 1.
    function xxximpr(frame_a, frame_b, rotvec, ierr) result(status) bind(C, name='xxximpr')
      import :: c_double, c_int32_t
      real(c_double), intent(in) :: frame_a(3, 3), frame_b(3, 3)
      real(c_double), intent(inout) :: rotvec(3)
      integer(c_int32_t), intent(inout) :: ierr
      integer(c_int32_t) :: status
    end function

    ! mat_c = mat_a mat_b.
    subroutine xxxprod(mat_a, mat_b, mat_c) bind(C, name='xxxprod')
      import :: c_double
      real(c_double), intent(in) :: mat_a(3, 3), mat_b(3, 3)
      real(c_double), intent(inout) :: mat_c(3, 3)
    end subroutine

    ! The rotation matrix of the rotation vector rotvec.
    subroutine xxxrotm(rotvec, mat) bind(C, name='xxxrotm')
      import :: c_double
      real(c_double), intent(in) :: rotvec(3)
      real(c_double), intent(inout) :: mat(3, 3)
    end subroutine

    ! Copies slot `slot` of every point between the stores and the work
    ! arrays: mode 0 reads the stores, any other mode writes them.
    subroutine xxxstate(mode, slot, npoint, pos_store, frame_store, pos, frames) &
        bind(C, name='xxxstate')
      import :: c_double, c_int32_t
      integer(c_int32_t), intent(in) :: mode, slot, npoint
      real(c_double), intent(inout) :: pos_store(3, 3, npoint), frame_store(3, 3, 3, npoint)
      real(c_double), intent(inout) :: pos(3, npoint), frames(3, 3, npoint)
    end subroutine

    ! A right-handed orthonormal frame from a tangent and a reference
    ! direction. Status 0 or 1; codes 3 and 4 write part or all of frame.
    function xxxtlgt(tangent, ref, frame, ierr) result(status) bind(C, name='xxxtlgt')
      import :: c_double, c_int32_t
      real(c_double), intent(in) :: tangent(3), ref(3)
      real(c_double), intent(inout) :: frame(3, 3)
      integer(c_int32_t), intent(inout) :: ierr
      integer(c_int32_t) :: status
    end function

    ! The relative rotation transpose(frame_a) frame_b, rebuilt from its
    ! rotation vector. Status 0 or 1; there is no error code.
    function xxxtransfo(frame_a, frame_b, mat) result(status) bind(C, name='xxxtransfo')
      import :: c_double, c_int32_t
      real(c_double), intent(in) :: frame_a(3, 3), frame_b(3, 3)
      real(c_double), intent(inout) :: mat(3, 3)
      integer(c_int32_t) :: status
    end function

    ! local(:, i) = transpose(M) (points(:, i) - origin), M the rotation
    ! rebuilt from frame. Status 0 or 1.
    function xxxtrcable(npt, points, origin, frame, local, ierr) result(status) &
        bind(C, name='xxxtrcable')
      import :: c_double, c_int32_t
      integer(c_int32_t), intent(in) :: npt
      real(c_double), intent(in) :: points(3, npt), origin(3), frame(3, 3)
      real(c_double), intent(inout) :: local(3, npt)
      integer(c_int32_t), intent(inout) :: ierr
      integer(c_int32_t) :: status
    end function

    ! res = transpose(mat) vec; mode is never read.
    subroutine xxxveg2(mode, vec, mat, res) bind(C, name='xxxveg2')
      import :: c_double, c_int32_t
      integer(c_int32_t), intent(in) :: mode
      real(c_double), intent(in) :: vec(3), mat(3, 3)
      real(c_double), intent(inout) :: res(3)
    end subroutine
  end interface
end module kestrovane

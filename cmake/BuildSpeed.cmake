# What keeps a cold build short (CI may get two cores and no compiler cache):
# a fast linker, and the headers that nearly every file includes parsed once
# per library rather than once per file.

# mold links a test program against the program's static library in well
# under a second where the default linker takes several; lld is the next best.
find_program(TALMIK7_MOLD mold)
find_program(TALMIK7_LLD ld.lld)
if(TALMIK7_MOLD)
  add_link_options(-fuse-ld=mold)
elseif(TALMIK7_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Precompiled headers. Parsing the standard library and Qt's widget headers
# took about two thirds of a typical file's compile time. The standard
# library alone (libraries without windows), with Qt's widget headers (the
# program), and each of those with the test framework (the suites). Qt's
# headers bring its keywords ("slots", "emit") as macros, so only code that
# uses Qt anyway gets them. Libraries precompile their own set; the suites
# reuse one of two sets (tests/CMakeLists.txt), so each is built once.
set(TALMIK7_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdlib> <cstring>
  <filesystem> <functional> <limits> <map> <memory> <mutex> <optional> <set>
  <string> <string_view> <thread> <vector>)
set(TALMIK7_PCH_QT ${TALMIK7_PCH_STD}
  <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QDir>
  <QElapsedTimer> <QGridLayout> <QGroupBox> <QHBoxLayout> <QImage> <QKeyEvent>
  <QLabel> <QLineEdit> <QMenu> <QMouseEvent> <QPainter> <QPushButton>
  <QRadioButton> <QString> <QTimer> <QToolBar> <QVBoxLayout> <QWidget>)
set(TALMIK7_PCH_TEST ${TALMIK7_PCH_STD} <gtest/gtest.h> <gmock/gmock.h>)
set(TALMIK7_PCH_TEST_QT ${TALMIK7_PCH_QT} <gtest/gtest.h> <gmock/gmock.h>)

# For an unoptimised GCC build made by hand (-DTALMIK7_PCH=ON); none of
# scripts/build's builds uses them. With a precompiled set GCC 12 no longer
# keeps the standard library's headers out of its optimiser's warnings, and
# reports false -Warray-bounds and -Wstringop-overread inside std::string at
# -O1 and above; the checked builds are clang's, which gained nothing from a
# set on units of sixteen files (below).
option(TALMIK7_PCH "Precompile the common headers (unoptimised builds)" OFF)

# talmik7_pch(target std|qt|test|test_qt): the target precompiles its own set.
function(talmik7_pch target kind)
  if(NOT TALMIK7_PCH)
    return()
  endif()
  string(TOUPPER "${kind}" kind)
  target_precompile_headers(${target} PRIVATE ${TALMIK7_PCH_${kind}})
endfunction()

# talmik7_pch_reuse(target from): the target uses the set that `from` precompiled.
function(talmik7_pch_reuse target from)
  if(TALMIK7_PCH)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()

# Unity builds (the checked builds, scripts/build): each library's and each
# suite's files compiled in units of sixteen, so the headers and templates they
# share (Qt's, the test framework's, the standard library's) are parsed,
# instantiated and generated once per unit rather than once per file, which
# is where most of a file's compile time goes (sixteen cost a third less CPU
# than eight for the largest suite). Names private to a file (anonymous
# namespaces, statics, file-wide using-directives) must therefore differ
# between the files of one target; most clashes fail the compile, and the
# plain build (scripts/build debug) still compiles every file alone. A file
# that cannot share a unit says so with SKIP_UNITY_BUILD_INCLUSION.
option(TALMIK7_UNITY "Compile each library's and suite's files in units of several" OFF)
if(TALMIK7_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
  # In a unit of several files GCC takes every file but the unit's own as
  # a header, and warns of types from their anonymous namespaces.
  add_compile_options($<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
endif()

# talmik7_suite_speed(target): what the checked builds do to a suite program.
# Linked position-dependent (its files stay compiled as for a position-
# independent program, so they keep sharing the precompiled headers): a
# sanitizer build's suite program carries millions of relocations (every
# instrumented global and check site points at its name or source line),
# which the loader would otherwise apply at each of ctest's some 1,500
# starts, about a third of a start's time.
function(talmik7_suite_speed target)
  if(TALMIK7_SANITIZE)
    target_link_options(${target} PRIVATE -no-pie)
  endif()
endfunction()

# talmik7_own_unit(file...): files compiled alone even in a unity build. Each
# library exports its own version function under one name; a suite links the
# static copies of several libraries, and takes a file's object only when it
# needs something of it. Kept alone, the exporting file is never needed there;
# inside a unit, it would come along with the rest of the unit and clash.
function(talmik7_own_unit)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

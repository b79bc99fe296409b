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

# Only the unoptimised build uses them (scripts/build sanitize): with a
# precompiled set GCC 12 no longer keeps the standard library's headers out of
# its optimiser's warnings, and reports false -Warray-bounds and
# -Wstringop-overread inside std::string at -O1 and above. The clang build of
# the fuzz targets checks every macro of the command line against the set's.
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

# Unity builds of the suites (the checked builds, scripts/build): a suite's
# files compiled as one, so the templates they share (the test framework's,
# Qt's, the standard library's) are instantiated and generated once per suite
# rather than once per file, which is where most of a suite file's compile
# time goes. A file that cannot share a unit with the others says so with
# SKIP_UNITY_BUILD_INCLUSION beside its suite.
option(TALMIK7_UNITY "Compile each test suite's files as one unit" OFF)

# talmik7_suite_speed(target): what the checked builds do to a suite program.
# Linked position-dependent (its files stay compiled as for a position-
# independent program, so they keep sharing the precompiled headers): a
# sanitizer build's suite program carries millions of relocations (every
# instrumented global and check site points at its name or source line),
# which the loader would otherwise apply at each of ctest's some 1,500
# starts, about a third of a start's time.
function(talmik7_suite_speed target)
  if(TALMIK7_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # In a unit of several files GCC takes every file but the unit's own as
    # a header, and warns of the fixtures in their anonymous namespaces.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(TALMIK7_SANITIZE)
    target_link_options(${target} PRIVATE -no-pie)
  endif()
endfunction()

# SPDX-License-Identifier: ISC
# The Windows probe, ombrel-winprobe64.exe and ombrel-winprobe32.exe: built
# from winprobe/ by the MinGW cross compilers (Debian's g++-mingw-w64), one
# external build per word size, into the build tree's root beside the
# scanner, and installed beside it. With the tests, the same builds make
# the Windows test plug-ins (tests/win64, tests/win32) in a step of their
# own, winprobe<bits>-testplugins (OMBREL_WINPROBE_TEST_TARGETS), which the
# tests need and a build of the programs alone does not make. Skipped, with
# a line saying so, where MinGW is absent.
include(ExternalProject)
# Step targets (the test plug-ins') as ExternalProject documents them now: the main
# target leaves out a step excluded from it.
cmake_policy(SET CMP0114 NEW)

set(OMBREL_WINPROBE_BUILT "")
set(OMBREL_WINPROBE_TEST_TARGETS "")
# The POSIX-threads flavour: std::thread in the test plug-ins needs it.
set(ombrel_mingw_targets x86_64 64 i686 32)
while(ombrel_mingw_targets)
    list(POP_FRONT ombrel_mingw_targets arch bits)
    find_program(OMBREL_MINGW_CXX_${bits} NAMES ${arch}-w64-mingw32-g++-posix ${arch}-w64-mingw32-g++)
    if(NOT OMBREL_MINGW_CXX_${bits})
        message(STATUS "Windows probe: ombrel-winprobe${bits}.exe not built: no ${arch}-w64-mingw32-g++ "
                       "(install g++-mingw-w64)")
        continue()
    endif()
    set(test_dir "")
    if(OMBREL_BUILD_TESTS)
        set(test_dir ${CMAKE_BINARY_DIR}/tests/win${bits})
    endif()
    ExternalProject_Add(winprobe${bits}
        SOURCE_DIR ${PROJECT_SOURCE_DIR}/winprobe
        BINARY_DIR ${CMAKE_BINARY_DIR}/winprobe${bits}
        CMAKE_ARGS
            -DCMAKE_SYSTEM_NAME=Windows
            -DCMAKE_SYSTEM_PROCESSOR=${arch}
            -DCMAKE_CXX_COMPILER=${OMBREL_MINGW_CXX_${bits}}
            -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
            -DCMAKE_BUILD_TYPE=Release
            -DOMBREL_SOURCE_DIR=${PROJECT_SOURCE_DIR}
            -DOMBREL_OUTPUT_DIR=${CMAKE_BINARY_DIR}
            -DOMBREL_WIN_TEST_DIR=${test_dir}
        # Its own build decides what is out of date.
        BUILD_ALWAYS ON
        BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target ombrel-winprobe
        INSTALL_COMMAND ""
        BUILD_BYPRODUCTS ${CMAKE_BINARY_DIR}/ombrel-winprobe${bits}.exe)
    if(test_dir)
        ExternalProject_Add_Step(winprobe${bits} testplugins
            COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR>
            DEPENDEES build
            ALWAYS ON
            EXCLUDE_FROM_MAIN ON)
        ExternalProject_Add_StepTargets(winprobe${bits} testplugins)
        list(APPEND OMBREL_WINPROBE_TEST_TARGETS winprobe${bits}-testplugins)
    endif()
    install(PROGRAMS ${CMAKE_BINARY_DIR}/ombrel-winprobe${bits}.exe DESTINATION ${OMBREL_SCANNERS_DIR}
        COMPONENT programs)
    add_dependencies(ombrel_winprobes winprobe${bits})
    list(APPEND OMBREL_WINPROBE_BUILT ${bits})
endwhile()

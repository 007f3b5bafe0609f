find_package(GTest REQUIRED)
include(GoogleTest)

# quillcast_add_test_program(name LIBS ... [LABELS ...] [TIMEOUT s] [RUN_SERIAL]): one GoogleTest
# program from every .cpp of the calling folder; each test case becomes a CTest test.
# Labels "display" and "sound" mark tests that need the Xvfb and PulseAudio of ./test.sh.
# RUN_SERIAL keeps every other test from running beside these (tests that record the screen).
function(quillcast_add_test_program name)
    cmake_parse_arguments(ARG "RUN_SERIAL" "TIMEOUT" "LIBS;LABELS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} qc_testsupport GTest::gtest GTest::gmock)
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    set(properties TIMEOUT ${ARG_TIMEOUT})
    if(ARG_RUN_SERIAL)
        list(APPEND properties RUN_SERIAL TRUE)
    endif()
    if(ARG_LABELS)
        # On the folder: test discovery would keep only the first of several labels.
        set_property(DIRECTORY APPEND PROPERTY LABELS ${ARG_LABELS})
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
endfunction()

# One GoogleTest program and its ctest entries:
#
#   talvik_add_gtest(<target> SOURCES <file>... LIBRARIES <lib>...
#                    [TIMEOUT <s>]              # each test's bound, 120 s unless told
#                    [LABELS <label>]           # on every test of the program
#                    [FILTER <gtest filter>]    # only the tests it selects
#                    [LONG <pattern> [LONG_TIMEOUT <s>] [LONG_PREFIX <prefix>]]
#                                               # the tests matching <pattern> apart,
#                                               # labelled long
#                    [ENVIRONMENT <VAR=value>]
#                    [UNLISTED])                # built only: run by hand or a script
#
# Include folders, definitions and build dependencies of one program are
# added to <target> after the call.
include(GoogleTest)

function(talvik_add_gtest target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "UNLISTED"
                        "TIMEOUT;LABELS;FILTER;LONG;LONG_TIMEOUT;LONG_PREFIX;ENVIRONMENT" "SOURCES;LIBRARIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "talvik_add_gtest(${target}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 120)
  endif()
  if(NOT arg_LONG_TIMEOUT)
    set(arg_LONG_TIMEOUT ${arg_TIMEOUT})
  endif()

  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES})
  if(arg_UNLISTED)
    return()
  endif()

  set(properties TIMEOUT ${arg_TIMEOUT})
  if(arg_LABELS)
    list(APPEND properties LABELS ${arg_LABELS})
  endif()
  if(arg_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT ${arg_ENVIRONMENT})
  endif()
  set(filter)
  if(arg_FILTER)
    set(filter TEST_FILTER ${arg_FILTER})
  elseif(arg_LONG)
    set(filter TEST_FILTER "-${arg_LONG}")
  endif()
  gtest_discover_tests(${target} ${filter} DISCOVERY_TIMEOUT 30 PROPERTIES ${properties})

  if(arg_LONG)
    set(prefix)
    if(arg_LONG_PREFIX)
      set(prefix TEST_PREFIX ${arg_LONG_PREFIX})
    endif()
    set(long_properties TIMEOUT ${arg_LONG_TIMEOUT} LABELS long)
    if(arg_ENVIRONMENT)
      list(APPEND long_properties ENVIRONMENT ${arg_ENVIRONMENT})
    endif()
    gtest_discover_tests(${target} TEST_FILTER "${arg_LONG}" ${prefix} DISCOVERY_TIMEOUT 30
                         PROPERTIES ${long_properties})
  endif()
endfunction()

# tavu_check_demo_host over host names it must take and values it must refuse. A refusal ends
# the CMake run that makes it, so each value is checked in a child run of this script:
#   cmake -DTAVU_SOURCE_DIR=<project> -P demo_host_test.cmake
cmake_minimum_required(VERSION 3.25)
include(${TAVU_SOURCE_DIR}/cmake/demo_host.cmake)

if(CHILD)
    tavu_check_demo_host("${VALUE}")
    return()
endif()

# Runs the check on `value` in a child; sets `rc` and `err` (whitespace folded, since CMake
# wraps its messages) in the caller.
function(check_in_child value)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -DTAVU_SOURCE_DIR=${TAVU_SOURCE_DIR} -DCHILD=ON
                "-DVALUE=${value}" -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
        RESULT_VARIABLE result
        OUTPUT_VARIABLE out
        ERROR_VARIABLE err)
    string(REGEX REPLACE "[ \t\n]+" " " err "${err}")
    set(rc "${result}" PARENT_SCOPE)
    set(err "${err}" PARENT_SCOPE)
endfunction()

function(fail text)
    set_property(GLOBAL APPEND_STRING PROPERTY failures "\n  ${text}")
endfunction()

function(accepted value)
    check_in_child("${value}")
    if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
        fail("\"${value}\" was refused (${rc}): ${err}")
    endif()
endfunction()

# `problem` is what the message must say is wrong with the value.
function(refused value problem)
    check_in_child("${value}")
    string(CONCAT expected "TAVU_DEMO_HOST \"${value}\" ${problem}. Expected a host name in "
                  "the normal form of the URL parser, such as \"demo.tavupos.com\": lower-case "
                  "ASCII letters, digits and hyphens in dot-separated labels of 1 to 63 characters")
    string(REGEX REPLACE "[ \t\n]+" " " expected "${expected}")
    string(FIND "${err}" "${expected}" at)
    if(rc EQUAL 0)
        fail("\"${value}\" was taken")
    elseif(at EQUAL -1)
        fail("\"${value}\": the message lacks \"${expected}\": ${err}")
    endif()
endfunction()

string(REPEAT "a" 63 label63)
string(REPEAT "a" 64 label64)
set(host253 "${label63}.${label63}.${label63}.")
string(REPEAT "b" 61 tail61)
string(APPEND host253 "${tail61}")
set(host254 "${host253}b")

# Host names as the URL parser gives them back, DNS lengths included.
accepted("demo.tavupos.com")
accepted("demo.example.com")
accepted("localhost")
accepted("xn--dmo-bma.tavupos.com")
accepted("a-b--c.x0.example")
accepted("123.example.com")  # only the last label makes an IPv4 address
accepted("example.1a")
accepted("example.0xg")  # not hexadecimal after the "0x"
accepted("${label63}.com")
accepted("${host253}")

# What the URL parser would rewrite, or not take as a domain, or what is no host name at all.
refused("" "is empty")
refused("Demo.Example.com" "has upper-case letters; the URL parser lowers them")
refused("demo.example.COM" "has upper-case letters; the URL parser lowers them")
refused("https://demo.example.com" "has a scheme; give the host alone")
refused("user@demo.example.com" "has user information")
refused("demo.example.com:8443" "has a port")
refused("demo.example.com/" "has a path, query or fragment")
refused("demo.example.com?x" "has a path, query or fragment")
refused("demo.example.com#x" "has a path, query or fragment")
refused("demo.example.com\\x" "has a path, query or fragment")
refused("[::1]" "is an IPv6 address")
refused("démo.example.com" "is not ASCII")
refused("demo.example.com." "ends in a dot")
refused("demo_example.com" "has characters other than letters, digits, hyphens and dots")
refused("demo example.com" "has characters other than letters, digits, hyphens and dots")
refused("demo\texample.com" "has characters other than letters, digits, hyphens and dots")
refused("demo;example.com" "has characters other than letters, digits, hyphens and dots")
refused(".example.com" "has an empty label")
refused("demo..example.com" "has an empty label")
refused("${host254}" "is 254 characters long, more than 253")
refused("${label64}.com" "has a label of 64 characters, more than 63")
refused("-demo.example.com" "has a label \"-demo\" that starts or ends with a hyphen")
refused("demo.example-.com" "has a label \"example-\" that starts or ends with a hyphen")
refused("1.2.3.4" "is an IPv4 address (its last label \"4\" is a number)")
refused("127.1" "is an IPv4 address (its last label \"1\" is a number)")
refused("demo.example.123" "is an IPv4 address (its last label \"123\" is a number)")
refused("demo.example.0x1f" "is an IPv4 address (its last label \"0x1f\" is a number)")
refused("demo.example.0x" "is an IPv4 address (its last label \"0x\" is a number)")
refused("0x7f000001" "is an IPv4 address (its last label \"0x7f000001\" is a number)")

get_property(failures GLOBAL PROPERTY failures)
if(failures)
    message(FATAL_ERROR "tavu_check_demo_host:${failures}")
endif()

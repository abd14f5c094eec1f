# The demo host is compared byte for byte with the host that the URL parser gives back, so a
# value that the parser would rewrite (upper case, Unicode, a port...) or read as an IPv4 address
# would never match and would leave the demo unreachable without a word. Only host names already
# in the parser's normal form, as DNS would carry them, get through; a trailing dot is refused
# too, as the parser keeps it and addresses of the demo are written without one.

# Stops the configuration unless `value` is such a host name.
function(tavu_check_demo_host value)
    set(problem "")
    string(LENGTH "${value}" length)
    if(length EQUAL 0)
        set(problem "is empty")
    elseif(value MATCHES "://")
        set(problem "has a scheme; give the host alone")
    elseif(value MATCHES "@")
        set(problem "has user information")
    elseif(value MATCHES "[/?#\\]")
        set(problem "has a path, query or fragment")
    elseif(value MATCHES "[][]")
        set(problem "is an IPv6 address")
    elseif(value MATCHES ":")
        set(problem "has a port")
    else()
        # Bytes outside printable ASCII: non-ASCII ones (0x80 and up) mean a Unicode name.
        string(REGEX REPLACE "[ -~]" "" unprintable "${value}")
        string(HEX "${unprintable}" unprintable_hex)
        string(REGEX MATCHALL ".." unprintable_bytes "${unprintable_hex}")
        list(FILTER unprintable_bytes INCLUDE REGEX "^[89a-f]")
        if(unprintable_bytes)
            set(problem "is not ASCII")
        elseif(value MATCHES "[A-Z]")
            set(problem "has upper-case letters; the URL parser lowers them")
        elseif(NOT value MATCHES "^[a-z0-9.-]+$")
            set(problem "has characters other than letters, digits, hyphens and dots")
        elseif(value MATCHES "\\.$")
            set(problem "ends in a dot")
        elseif(length GREATER 253)
            set(problem "is ${length} characters long, more than 253")
        elseif(value MATCHES "^\\.|\\.\\.")
            set(problem "has an empty label")
        else()
            string(REPLACE "." ";" labels "${value}")
            foreach(label IN LISTS labels)
                string(LENGTH "${label}" label_length)
                if(label_length GREATER 63)
                    set(problem "has a label of ${label_length} characters, more than 63")
                    break()
                elseif(label MATCHES "^-|-$")
                    set(problem "has a label \"${label}\" that starts or ends with a hyphen")
                    break()
                endif()
            endforeach()
            # The URL parser takes a host whose last label is a number (decimal, octal or
            # "0x" hexadecimal) for an IPv4 address.
            list(GET labels -1 last)
            if(problem STREQUAL "" AND last MATCHES "^([0-9]+|0x[0-9a-f]*)$")
                set(problem "is an IPv4 address (its last label \"${last}\" is a number)")
            endif()
        endif()
    endif()
    if(NOT problem STREQUAL "")
        # message() joins its arguments without separators.
        message(FATAL_ERROR
            "TAVU_DEMO_HOST \"${value}\" ${problem}. Expected a host name in the normal form "
            "of the URL parser, such as \"demo.tavupos.com\": lower-case ASCII letters, digits "
            "and hyphens in dot-separated labels of 1 to 63 characters that neither start nor "
            "end with a hyphen, at most 253 characters, with no scheme, user information, port, "
            "path or trailing dot; an internationalised name as its A-label (such as "
            "\"xn--dmo-bma.tavupos.com\"); not an IP address.")
    endif()
endfunction()

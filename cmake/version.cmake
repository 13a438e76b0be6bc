# The one version source is the release record, debian/changelog: its newest
# entry gives the version the program shows ("1.01"), the numeric version of
# the Windows record, the installer and the bundle, and the release date of
# the metainfo and the manual page. A version being made is "1.02~dev"
# (docs/releasing.md): it shows so, and its numbers are the coming
# release's. A binary-only entry, which sbuild adds for a release's own build
# (1.01+deb13), keeps the version the program shows. Included before
# project().
set(changelog ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
file(STRINGS ${changelog} newest_entry LIMIT_COUNT 1)
if(NOT newest_entry MATCHES "^quorvel \\(([0-9]+)\\.([0-9]+)(~dev)?(\\+[a-z0-9.]+)?\\) ")
    message(FATAL_ERROR "debian/changelog: no version in '${newest_entry}'")
endif()
set(QUORVEL_RELEASE_VERSION "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}")
set(QUORVEL_DISPLAY_VERSION "${QUORVEL_RELEASE_VERSION}${CMAKE_MATCH_3}")
math(EXPR minor "${CMAKE_MATCH_2}")
set(QUORVEL_NUMERIC_VERSION "${CMAKE_MATCH_1}.${minor}.0")

# " -- Name <address>  Sun, 13 Dec 2026 12:00:00 +0000"
file(STRINGS ${changelog} trailers REGEX "^ -- " LIMIT_COUNT 2)
list(GET trailers 0 trailer)
if(newest_entry MATCHES "binary-only=yes")
    list(GET trailers 1 trailer)
endif()
if(NOT trailer MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
    message(FATAL_ERROR "debian/changelog: no date in '${trailer}'")
endif()
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month)
math(EXPR month "${month} + 1" OUTPUT_FORMAT DECIMAL)
string(LENGTH "${day}" day_digits)
if(day_digits EQUAL 1)
    set(day "0${day}")
endif()
if(month LESS 10)
    set(month "0${month}")
endif()
set(QUORVEL_RELEASE_DATE "${year}-${month}-${day}")

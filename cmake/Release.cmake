# The release is the newest entry of debian/changelog: its version and date
# are the one place both are written, for the programs' --version, the
# manual pages, the AppStream metainfo and the packages.
#   twin_release_version  1.0.0
#   twin_release_date     2026-12-24
# and where the project's pages are published, for the AppStream metainfo,
# which names each program by that address reversed:
#   TWIN_HOMEPAGE         https://twin-paradox.example.org
#   twin_component_prefix org.example.twin_paradox
include_guard(GLOBAL)

set(TWIN_HOMEPAGE "https://twin-paradox.example.org" CACHE STRING
  "Where the project's pages and the screenshots in docs/ are published")
if(NOT TWIN_HOMEPAGE MATCHES "^https://([a-z0-9.-]+)$")
  message(FATAL_ERROR "TWIN_HOMEPAGE is not https://HOST: ${TWIN_HOMEPAGE}")
endif()
string(REPLACE "-" "_" host "${CMAKE_MATCH_1}")
string(REPLACE "." ";" host_parts "${host}")
list(REVERSE host_parts)
list(JOIN host_parts "." twin_component_prefix)

set(changelog ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
file(STRINGS ${changelog} heading LIMIT_COUNT 1 REGEX "^twin-paradox \\(")
file(STRINGS ${changelog} trailer LIMIT_COUNT 1 REGEX "^ -- ")
if(NOT heading MATCHES "^twin-paradox \\(([0-9]+\\.[0-9]+\\.[0-9]+)\\)")
  message(FATAL_ERROR "${changelog}: the first entry names no version: ${heading}")
endif()
set(twin_release_version ${CMAKE_MATCH_1})
if(NOT trailer MATCHES ">  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "${changelog}: the first entry has no date: ${trailer}")
endif()
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month)
if(month EQUAL -1)
  message(FATAL_ERROR "${changelog}: the first entry's month is not a month: ${trailer}")
endif()
math(EXPR month "${month} + 1")
string(LENGTH "${day}" day_digits)
if(day_digits EQUAL 1)
  set(day 0${day})
endif()
if(month LESS 10)
  set(month 0${month})
endif()
set(twin_release_date ${year}-${month}-${day})

# CHANGELOG.md tells the same releases in Markdown; its newest heading must
# be this release, or one of the two files was forgotten.
set(markdown_changelog ${CMAKE_CURRENT_LIST_DIR}/../CHANGELOG.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${markdown_changelog})
file(STRINGS ${markdown_changelog} markdown_heading LIMIT_COUNT 1 REGEX "^## " ENCODING UTF-8)
if(NOT markdown_heading STREQUAL "## ${twin_release_version} — ${twin_release_date}")
  message(FATAL_ERROR "CHANGELOG.md's newest heading is \"${markdown_heading}\"; debian/changelog's newest entry "
                      "is ${twin_release_version} of ${twin_release_date}: give both files the same release")
endif()

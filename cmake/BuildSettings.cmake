# Built-in service values. They are settings of the build, compiled into one
# generated header; tests never rely on them (every service takes its base address).
set(QB_NOTION_API_HOST "api.notion.com" CACHE STRING "Host name of the Notion REST API")
set(QB_NOTION_OAUTH_CLIENT_ID "" CACHE STRING "Notion OAuth client identifier")
set(QB_NOTION_OAUTH_RELAY_URL "" CACHE STRING "Address of the relay that completes the OAuth exchange")
set(QB_NOTION_PAGE_DOMAINS "notion.so;notion.site;notion.com" CACHE STRING "Host names of Notion's web pages")
set(QB_ANALYTICS_HOST "www.google-analytics.com" CACHE STRING "Analytics collection host")
set(QB_ANALYTICS_MEASUREMENT_ID "" CACHE STRING "Analytics measurement identifier")
set(QB_ANALYTICS_API_SECRET "" CACHE STRING "Analytics API secret (empty switches analytics off)")
set(QB_MAKER_WEBSITE "https://example.org" CACHE STRING "The maker's web site")
# Empty: the program shows its own privacy statement and terms of use, and offers no
# "Share app...".
set(QB_PRIVACY_URL "" CACHE STRING "Web address of the privacy policy (empty: the program's own statement)")
set(QB_TERMS_URL "" CACHE STRING "Web address of the terms of use (empty: the program's own terms)")
set(QB_SHARE_URL "" CACHE STRING "Web address that the drawer's Share app entry shares (empty: no sharing)")
set(QB_APP_VERSION "2.0.1+21" CACHE STRING "Version shown on the About screen and in the Windows version resource")
set(QB_NOTE_SERVICE_DOMAIN "Notion.so" CACHE STRING "The note service's name written as a web domain")

# The analytics identifiers are kept in the build only as Base64 of their UTF-8 form.
include(${CMAKE_CURRENT_LIST_DIR}/Base64.cmake)
qb_base64(QB_ANALYTICS_MEASUREMENT_ID_BASE64 "${QB_ANALYTICS_MEASUREMENT_ID}")
qb_base64(QB_ANALYTICS_API_SECRET_BASE64 "${QB_ANALYTICS_API_SECRET}")

set(QB_NOTION_PAGE_DOMAINS_INIT "")
foreach(domain IN LISTS QB_NOTION_PAGE_DOMAINS)
    string(APPEND QB_NOTION_PAGE_DOMAINS_INIT "\"${domain}\", ")
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
    ${PROJECT_BINARY_DIR}/generated/build_settings.h @ONLY)

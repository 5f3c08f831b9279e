# Settings of the build. Empty by default; a real build names the hosted backend here,
# e.g. cmake -DTOLVANE_BACKEND_URL=https://xyz.supabase.co -DTOLVANE_BACKEND_KEY=...
set(TOLVANE_BACKEND_URL "" CACHE STRING "Backend address")
set(TOLVANE_BACKEND_KEY "" CACHE STRING "Publishable client key of the backend")
set(TOLVANE_BACKEND_PROJECT_REF "" CACHE STRING "Backend project reference (names the auth-session key)")
set(TOLVANE_ERROR_REPORT_ENDPOINT "" CACHE STRING "Error-report endpoint (DSN)")
set(TOLVANE_UPDATE_MANIFEST_URL "" CACHE STRING "Update manifest address (HTTPS, path /tolvane/latest.json)")
set(TOLVANE_TRUSTED_DOWNLOAD_HOSTS "" CACHE STRING "Trusted download hosts, separated by semicolons")
set(TOLVANE_SUPPORT_MESSENGER_LINK "" CACHE STRING "Support messenger link")
set(TOLVANE_SUPPORT_MESSENGER_HANDLE "" CACHE STRING "Support messenger handle")
set(TOLVANE_SUPPORT_EMAIL "" CACHE STRING "Support e-mail address")
set(TOLVANE_WEB_HOST "" CACHE STRING "Host name of the product's web pages (privacy policy, terms, account deletion), e.g. tolvane.app")
set(TOLVANE_STORE_LINK "" CACHE STRING "Download link of the app, put after the \"Share this app\" text")
set(TOLVANE_APPLICATION_ID "com.tolvane.app" CACHE STRING "Application package identifier")

string(REPLACE ";" "," TOLVANE_TRUSTED_DOWNLOAD_HOSTS_CSV "${TOLVANE_TRUSTED_DOWNLOAD_HOSTS}")
configure_file(${CMAKE_SOURCE_DIR}/src/ground/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)

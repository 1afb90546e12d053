# Everything the plug-in tells a host about itself, in one place.
set(MORVANE_PRODUCT_NAME       "Morvane")
set(MORVANE_COMPANY_NAME       "Velmori Audio")
set(MORVANE_DESCRIPTION        "Routing-aware plugin analysis suite")
set(MORVANE_BUNDLE_ID          "dev.velmori.Morvane")
set(MORVANE_MANUFACTURER_CODE  "VLRA")
set(MORVANE_PLUGIN_CODE        "MRVN")
set(MORVANE_VST3_CATEGORIES    "Fx" "Spatial")
set(MORVANE_AAX_CATEGORY       "AAX_ePlugInCategory_EQ")

# The maker's web host (HTTPS). The support page and the version catalogue both live there.
set(MORVANE_WEB_HOST "https://velmori.dev" CACHE STRING "The maker's web host, https://name")
if(NOT MORVANE_WEB_HOST MATCHES "^https://[^/]+$")
    message(FATAL_ERROR "MORVANE_WEB_HOST must be https://host without a trailing path")
endif()
set(MORVANE_LV2_URI "${MORVANE_WEB_HOST}/plugins/morvane")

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

# LV2 hosts see only the layout a plug-in starts in, so there is one LV2 plug-in per layout, each in
# a bundle of its own. Stereo to stereo keeps the original name, URI and bundle, so projects saved
# with it still open. For each: the layout, the bundle folder (without .lv2), the name hosts list
# and the URI.
set(MORVANE_LV2_VARIANTS MonoStereo StereoStereo MonoLcr LcrLcr)
set(MORVANE_LV2_StereoStereo_LAYOUT stereoToStereo)
set(MORVANE_LV2_StereoStereo_BUNDLE "${MORVANE_PRODUCT_NAME}")
set(MORVANE_LV2_StereoStereo_NAME   "${MORVANE_PRODUCT_NAME}")
set(MORVANE_LV2_StereoStereo_URI    "${MORVANE_LV2_URI}")
set(MORVANE_LV2_MonoStereo_LAYOUT   monoToStereo)
set(MORVANE_LV2_MonoStereo_BUNDLE   "${MORVANE_PRODUCT_NAME}-Mono-Stereo")
set(MORVANE_LV2_MonoStereo_NAME     "${MORVANE_PRODUCT_NAME} (Mono > Stereo)")
set(MORVANE_LV2_MonoStereo_URI      "${MORVANE_LV2_URI}#mono-stereo")
set(MORVANE_LV2_MonoLcr_LAYOUT      monoToLcr)
set(MORVANE_LV2_MonoLcr_BUNDLE      "${MORVANE_PRODUCT_NAME}-Mono-LCR")
set(MORVANE_LV2_MonoLcr_NAME        "${MORVANE_PRODUCT_NAME} (Mono > LCR)")
set(MORVANE_LV2_MonoLcr_URI         "${MORVANE_LV2_URI}#mono-lcr")
set(MORVANE_LV2_LcrLcr_LAYOUT       lcrToLcr)
set(MORVANE_LV2_LcrLcr_BUNDLE       "${MORVANE_PRODUCT_NAME}-LCR-LCR")
set(MORVANE_LV2_LcrLcr_NAME         "${MORVANE_PRODUCT_NAME} (LCR > LCR)")
set(MORVANE_LV2_LcrLcr_URI          "${MORVANE_LV2_URI}#lcr-lcr")

# quorvel_icon_tool, the build-time tool that makes the platforms' icons from the XPM
# images. A cross build cannot run what it builds (but under an emulator, as
# the Windows build does with Wine): QUORVEL_ICON_TOOL then names an
# quorvel_icon_tool built for the build machine, by a build of this project with
# QUORVEL_TOOLS_ONLY (debian/rules does that for Debian's cross builds).
set(QUORVEL_ICON_TOOL "" CACHE FILEPATH "quorvel_icon_tool built for the build machine, for a cross build")
if(QUORVEL_ICON_TOOL)
    add_executable(quorvel_icon_tool IMPORTED)
    set_target_properties(quorvel_icon_tool PROPERTIES IMPORTED_LOCATION ${QUORVEL_ICON_TOOL})
    set(icon_tool_dependency ${QUORVEL_ICON_TOOL})
else()
    qt_add_executable(quorvel_icon_tool ${CMAKE_CURRENT_LIST_DIR}/icon_tool.cpp)
    target_link_libraries(quorvel_icon_tool PRIVATE Qt6::Gui quorvel_warnings)
    set_target_properties(quorvel_icon_tool PROPERTIES MACOSX_BUNDLE OFF WIN32_EXECUTABLE OFF)
    set(icon_tool_dependency quorvel_icon_tool)
endif()

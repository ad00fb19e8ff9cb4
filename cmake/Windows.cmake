# What the Windows build adds to the targets the folders define: the window
# program is a GUI program.
set_target_properties(tolvane PROPERTIES WIN32_EXECUTABLE ON)

# Both programs carry a version resource with the product's name and
# version and an application manifest (cmake/Application.manifest.in), and
# tolvane.exe the program's icon, which Explorer, the Start menu and the
# list of installed programs show.
enable_language(RC)
function(tolvane_version_resource target description icon)
  set(TOLVANE_RC_NAME ${target})
  set(TOLVANE_RC_DESCRIPTION "${description}")
  set(TOLVANE_RC_ICON "")
  if(icon)
    set(TOLVANE_RC_ICON "1 ICON \"${icon}\"")
  endif()
  set(TOLVANE_RC_MANIFEST ${CMAKE_BINARY_DIR}/resources/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/Application.manifest.in ${TOLVANE_RC_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionInfo.rc.in
                 ${CMAKE_BINARY_DIR}/resources/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/resources/${target}.rc)
  # The compiler of resources does not tell which files the .rc takes in.
  set_source_files_properties(${CMAKE_BINARY_DIR}/resources/${target}.rc TARGET_DIRECTORY ${target}
                              PROPERTIES
                              OBJECT_DEPENDS ${TOLVANE_RC_MANIFEST})
endfunction()
tolvane_version_resource(tolvane "Tolvane: the byte composition of a file"
                         ${PROJECT_SOURCE_DIR}/app/images/tolvane.ico)
tolvane_version_resource(tolvane-stats "Tolvane's figures on the command line" "")

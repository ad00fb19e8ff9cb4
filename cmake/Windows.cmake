# What the Windows build adds to the targets the folders define: the window
# program is a GUI program, and tolvane-stats compiles unchanged against the
# POSIX seams of platform/win32/posix, as does the scan in stats (positioned
# reads, page-aligned buffers).
set_target_properties(tolvane PROPERTIES WIN32_EXECUTABLE ON)
target_link_libraries(tolvane_stats PUBLIC tolvane_posix_seams)
target_link_libraries(tolvane_cli PUBLIC tolvane_posix_seams)
if(TARGET tolvane-bench-scan)
  target_link_libraries(tolvane-bench-scan PRIVATE tolvane_posix_seams)
endif()

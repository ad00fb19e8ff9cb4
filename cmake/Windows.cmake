# What the Windows build adds to the targets the folders define: the window
# program is a GUI program.
set_target_properties(tolvane PROPERTIES WIN32_EXECUTABLE ON)

# veltora_shell: the five-tab shell and the application frame around it.
add_library(veltora_shell STATIC
  ${CMAKE_CURRENT_LIST_DIR}/app_shell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_tab_screen.h
)
target_include_directories(veltora_shell PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(veltora_shell PUBLIC veltora_design_system veltora_apple_ui_app veltora_localization
  veltora_toolkit Qt6::Widgets)
target_link_libraries(veltora_shell PUBLIC veltora_logging)

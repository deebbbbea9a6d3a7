target_sources(quenrowcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cursorwidget.cpp ${CMAKE_CURRENT_LIST_DIR}/cursorwidget.h
  ${CMAKE_CURRENT_LIST_DIR}/sliderbutton.cpp ${CMAKE_CURRENT_LIST_DIR}/sliderbutton.h
  ${CMAKE_CURRENT_LIST_DIR}/markwidget.cpp ${CMAKE_CURRENT_LIST_DIR}/markwidget.h ${CMAKE_CURRENT_LIST_DIR}/markwidget.ui
  ${CMAKE_CURRENT_LIST_DIR}/bbclrwidget.cpp ${CMAKE_CURRENT_LIST_DIR}/bbclrwidget.h ${CMAKE_CURRENT_LIST_DIR}/bbclrwidget.ui)

# Tests of the palette, the cursor, the slide-to-clear control and the blackboard colour picker.
quenrow_add_test(tst_cursorwidget ${CMAKE_CURRENT_LIST_DIR}/tst_cursorwidget.cpp)
quenrow_add_test(tst_sliderbutton ${CMAKE_CURRENT_LIST_DIR}/tst_sliderbutton.cpp)
# These two build a real main window (with no camera) as the page's parent.
quenrow_add_test(tst_markwidget ${CMAKE_CURRENT_LIST_DIR}/tst_markwidget.cpp)
add_dependencies(tst_markwidget RezeruDud)
quenrow_add_test(tst_bbclrwidget ${CMAKE_CURRENT_LIST_DIR}/tst_bbclrwidget.cpp)
add_dependencies(tst_bbclrwidget RezeruDud)

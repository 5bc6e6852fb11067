# The built-in message catalogues; included from tests/builder/CMakeLists.txt.
# The test compares docs/messages.md with the English catalogue.
qf_add_gtest(Builder_catalogue SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalogue_test.cpp LIBS qfcatalogue)
target_compile_definitions(Builder_catalogue PRIVATE QF_MESSAGES_DOC="${PROJECT_SOURCE_DIR}/docs/messages.md")

// Forced into every C++ unit of the fuzz build. clang 16 implements what libstdc++'s
// <expected> needs but still reports the older concepts level, which hides std::expected;
// C++23 units get the level that matches.
#if defined(__clang__) && __cplusplus > 202002L && defined(__cpp_concepts) && __cpp_concepts < 202002L
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wbuiltin-macro-redefined"
#undef __cpp_concepts
#define __cpp_concepts 202002L
#pragma clang diagnostic pop
#endif

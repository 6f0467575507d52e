# Compiler settings shared by every target, and the helpers the test folders use.

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # Records give every member a default, so a brace list that names only the first few is the
  # house style, not an oversight.
  add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
endif()

if(WIN32)
  # Static: tovrin.exe and the test programs need no DLL beside them.
  # DWARF 4: Wine's symbol engine ignores DWARF 5, gcc 12's default.
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
  add_compile_options(-gdwarf-4)
  add_link_options(-static)
  set(TOVRIN_WIN32_LIBS d2d1 dwrite ole32 oleaut32 uuid dbghelp version winhttp winspool
      shell32 shlwapi comdlg32 advapi32 user32 gdi32 crypt32)
endif()

if(TOVRIN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(TOVRIN_FUZZ)
  # The core is instrumented for coverage; each fuzz target adds the libFuzzer main. Any
  # sanitizer report ends the run, so that undefined behaviour fails it like a crash.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# A libFuzzer target: tovrin_fuzz_target(name source...)
function(tovrin_fuzz_target name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE tovrin_posix)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

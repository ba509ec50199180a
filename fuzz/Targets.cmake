# libFuzzer targets, one per picture format, and the tool that writes their seed corpora.
# Configure with clang: -DCMAKE_CXX_COMPILER=clang++ -DMINIATURAS_BUILD_FUZZ=ON (scripts/fuzz does).
# Included by the top-level list once everything else is defined.
set(FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
set(FUZZ_SHARED ${FUZZ_DIR}/FuzzedPicture.h ${FUZZ_DIR}/FuzzedPicture.cpp)

# Raster formats: the bytes go through the platform's own graphic, loaded and drawn.
foreach(format jpeg bmp ico png gif webp tiff)
  add_executable(fuzz_${format} ${FUZZ_DIR}/LoadRasterFuzzer.cpp ${FUZZ_SHARED})
  string(TOUPPER ${format} FORMAT)
  target_compile_definitions(fuzz_${format} PRIVATE FUZZ_FORMAT_${FORMAT})
  target_link_libraries(fuzz_${format} PRIVATE miniaturas_private platform_codecs Qt6::Gui)
  target_link_options(fuzz_${format} PRIVATE -fsanitize=fuzzer)
endforeach()

# WMF and EMF: the program hands them to its helper process, which feedback from coverage
# cannot see into; here the helper's conversion and drawing run in the fuzzer.
foreach(format wmf emf)
  add_executable(fuzz_${format} ${FUZZ_DIR}/ConvertMetafileFuzzer.cpp ${FUZZ_SHARED})
  string(TOUPPER ${format} FORMAT)
  target_compile_definitions(fuzz_${format} PRIVATE FUZZ_FORMAT_${FORMAT})
  target_link_libraries(fuzz_${format} PRIVATE metafile_conversion metafile_drawing miniaturas_private Qt6::Gui)
  target_link_options(fuzz_${format} PRIVATE -fsanitize=fuzzer)
endforeach()

# The formats read through their own libraries, where the build has them: the codec alone.
foreach(format heif jxl)
  string(TOUPPER ${format} FORMAT)
  if(TARGET PkgConfig::${FORMAT})
    add_executable(fuzz_${format} ${FUZZ_DIR}/ReducedDecodeFuzzer.cpp)
    target_compile_definitions(fuzz_${format} PRIVATE FUZZ_FORMAT_${FORMAT})
    target_link_libraries(fuzz_${format} PRIVATE platform_codecs platform)
    target_link_options(fuzz_${format} PRIVATE -fsanitize=fuzzer)
  endif()
endforeach()

# Camera raw files: what the helper process runs (LibRaw finding the preview), here in the
# fuzzer's process, then the program's decode of what it found.
if(TARGET raw_preview_location)
  add_executable(fuzz_raw ${FUZZ_DIR}/RawPreviewFuzzer.cpp)
  target_link_libraries(fuzz_raw PRIVATE raw_preview_location platform_codecs platform)
  target_link_options(fuzz_raw PRIVATE -fsanitize=fuzzer)
endif()

add_executable(fuzz-seeds ${FUZZ_DIR}/WriteSeeds.cpp)
target_link_libraries(fuzz-seeds PRIVATE robustness_samples)

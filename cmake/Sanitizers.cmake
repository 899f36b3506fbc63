# QV_SANITIZE builds every target of ours with ASan and UBSan, for the engine tests in CI.
if(QV_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

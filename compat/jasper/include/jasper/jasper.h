#pragma once

// The JPEG-2000 library's start and clean-up calls (no image is ever coded).
#ifdef __cplusplus
extern "C" {
#endif

int jas_init(void);  // 0: started
void jas_cleanup(void);

// How often each call was made since the program started.
int compat_jasper_init_calls(void);
int compat_jasper_cleanup_calls(void);

#ifdef __cplusplus
}
#endif

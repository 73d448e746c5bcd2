// A thread that is ended by a forced unwind stops where it stands.
//
// An interpreter of 3.11 ends a daemon thread that asks for the GIL after
// finalisation has begun with pthread_exit, which unwinds the thread's stack as
// an exception would. On its way out it would run the cleanups of our frames:
// handles that give back their references, guards that leave the recursion
// count, `catch (...)` blocks that close a file and rethrow, all without the
// GIL, while the main thread tears the interpreter down. Newer interpreters
// park such a thread instead; ours are parked at our first frame.
//
// The unwinder asks each frame's personality routine what to do before it
// runs any cleanup of that frame. Every module is linked with the C++
// personality wrapped by the one below (see CMakeLists.txt): for a forced
// unwind it parks the thread, so not one of our cleanups runs, and no `catch`
// of ours ever sees it; every other exception goes on as it would.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <unwind.h>

extern "C" {

_Unwind_Reason_Code __real___gxx_personality_v0(int version, _Unwind_Action actions, _Unwind_Exception_Class kind,
                                                _Unwind_Exception* exception, _Unwind_Context* context);

__attribute__((visibility("hidden"))) _Unwind_Reason_Code __wrap___gxx_personality_v0(
    int version, _Unwind_Action actions, _Unwind_Exception_Class kind, _Unwind_Exception* exception,
    _Unwind_Context* context) {
    if (actions & _UA_FORCE_UNWIND) {
        // Signals go to the threads that still run.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        for (;;) pause();
    }
    return __real___gxx_personality_v0(version, actions, kind, exception, context);
}

}  // extern "C"

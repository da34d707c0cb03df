#include "cdaudio/cubeb_library.h"

#include <cubeb/cubeb.h>

#include <dlfcn.h>

#include <mutex>
#include <thread>

namespace cdaudio
{

namespace
{

constexpr const char *kLibrary = "libcubeb.so.0";

struct Library {
    std::string error;
#define VINORA_CUBEB_FUNCTION(name) decltype(&::name) name = nullptr;
#define VINORA_CUBEB_FUNCTIONS                                                                     \
    VINORA_CUBEB_FUNCTION(cubeb_init)                                                              \
    VINORA_CUBEB_FUNCTION(cubeb_get_backend_id)                                                    \
    VINORA_CUBEB_FUNCTION(cubeb_get_max_channel_count)                                             \
    VINORA_CUBEB_FUNCTION(cubeb_get_min_latency)                                                   \
    VINORA_CUBEB_FUNCTION(cubeb_get_preferred_sample_rate)                                         \
    VINORA_CUBEB_FUNCTION(cubeb_destroy)                                                           \
    VINORA_CUBEB_FUNCTION(cubeb_stream_init)                                                       \
    VINORA_CUBEB_FUNCTION(cubeb_stream_destroy)                                                    \
    VINORA_CUBEB_FUNCTION(cubeb_stream_start)                                                      \
    VINORA_CUBEB_FUNCTION(cubeb_stream_stop)                                                       \
    VINORA_CUBEB_FUNCTION(cubeb_stream_get_position)                                               \
    VINORA_CUBEB_FUNCTION(cubeb_stream_get_latency)                                                \
    VINORA_CUBEB_FUNCTION(cubeb_stream_get_input_latency)                                          \
    VINORA_CUBEB_FUNCTION(cubeb_stream_set_volume)                                                 \
    VINORA_CUBEB_FUNCTION(cubeb_stream_set_name)                                                   \
    VINORA_CUBEB_FUNCTION(cubeb_stream_get_current_device)                                         \
    VINORA_CUBEB_FUNCTION(cubeb_stream_device_destroy)                                             \
    VINORA_CUBEB_FUNCTION(cubeb_stream_register_device_changed_callback)                           \
    VINORA_CUBEB_FUNCTION(cubeb_stream_user_ptr)                                                   \
    VINORA_CUBEB_FUNCTION(cubeb_enumerate_devices)                                                 \
    VINORA_CUBEB_FUNCTION(cubeb_device_collection_destroy)                                         \
    VINORA_CUBEB_FUNCTION(cubeb_register_device_collection_changed)                                \
    VINORA_CUBEB_FUNCTION(cubeb_set_log_callback)
    VINORA_CUBEB_FUNCTIONS
#undef VINORA_CUBEB_FUNCTION
};

// Opened once and never closed: its threads may outlive any one caller.
const Library &library()
{
    static const Library opened = [] {
        Library l;
        void *handle = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char *why = ::dlerror();
            l.error = std::string("The audio library cannot be loaded: ") + (why ? why : kLibrary);
            return l;
        }
#define VINORA_CUBEB_FUNCTION(name)                                                                \
    l.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));
        VINORA_CUBEB_FUNCTIONS
#undef VINORA_CUBEB_FUNCTION
        if (!l.cubeb_init)
            l.error = std::string("The audio library ") + kLibrary + " has no cubeb_init";
        return l;
    }();
    return opened;
}

// Calls `function` with the arguments given, or returns `failed` without the library.
template <typename Function, typename Result, typename... Args>
Result call(Function function, Result failed, Args... args)
{
    return function ? function(args...) : failed;
}

} // namespace

void loadCubebInBackground()
{
    static std::once_flag started;
    std::call_once(started, [] { std::thread([] { library(); }).detach(); });
}

std::string cubebLoadError()
{
    return library().error;
}

} // namespace cdaudio

using cdaudio::call;
using cdaudio::library;

// cubeb's interface, forwarded.
extern "C" {

int cubeb_init(cubeb **context, char const *context_name, char const *backend_name)
{
    return call(library().cubeb_init, int{CUBEB_ERROR}, context, context_name, backend_name);
}

char const *cubeb_get_backend_id(cubeb *context)
{
    return call(library().cubeb_get_backend_id, static_cast<char const *>("none"), context);
}

int cubeb_get_max_channel_count(cubeb *context, uint32_t *max_channels)
{
    return call(library().cubeb_get_max_channel_count, int{CUBEB_ERROR}, context, max_channels);
}

int cubeb_get_min_latency(cubeb *context, cubeb_stream_params *params, uint32_t *latency_frames)
{
    return call(library().cubeb_get_min_latency, int{CUBEB_ERROR}, context, params, latency_frames);
}

int cubeb_get_preferred_sample_rate(cubeb *context, uint32_t *rate)
{
    return call(library().cubeb_get_preferred_sample_rate, int{CUBEB_ERROR}, context, rate);
}

void cubeb_destroy(cubeb *context)
{
    if (library().cubeb_destroy)
        library().cubeb_destroy(context);
}

int cubeb_stream_init(cubeb *context, cubeb_stream **stream, char const *stream_name,
                      cubeb_devid input_device, cubeb_stream_params *input_stream_params,
                      cubeb_devid output_device, cubeb_stream_params *output_stream_params,
                      uint32_t latency_frames, cubeb_data_callback data_callback,
                      cubeb_state_callback state_callback, void *user_ptr)
{
    return call(library().cubeb_stream_init, int{CUBEB_ERROR}, context, stream, stream_name,
                input_device, input_stream_params, output_device, output_stream_params,
                latency_frames, data_callback, state_callback, user_ptr);
}

void cubeb_stream_destroy(cubeb_stream *stream)
{
    if (library().cubeb_stream_destroy)
        library().cubeb_stream_destroy(stream);
}

int cubeb_stream_start(cubeb_stream *stream)
{
    return call(library().cubeb_stream_start, int{CUBEB_ERROR}, stream);
}

int cubeb_stream_stop(cubeb_stream *stream)
{
    return call(library().cubeb_stream_stop, int{CUBEB_ERROR}, stream);
}

int cubeb_stream_get_position(cubeb_stream *stream, uint64_t *position)
{
    return call(library().cubeb_stream_get_position, int{CUBEB_ERROR}, stream, position);
}

int cubeb_stream_get_latency(cubeb_stream *stream, uint32_t *latency)
{
    return call(library().cubeb_stream_get_latency, int{CUBEB_ERROR}, stream, latency);
}

int cubeb_stream_get_input_latency(cubeb_stream *stream, uint32_t *latency)
{
    return call(library().cubeb_stream_get_input_latency, int{CUBEB_ERROR}, stream, latency);
}

int cubeb_stream_set_volume(cubeb_stream *stream, float volume)
{
    return call(library().cubeb_stream_set_volume, int{CUBEB_ERROR}, stream, volume);
}

int cubeb_stream_set_name(cubeb_stream *stream, char const *stream_name)
{
    return call(library().cubeb_stream_set_name, int{CUBEB_ERROR}, stream, stream_name);
}

int cubeb_stream_get_current_device(cubeb_stream *stm, cubeb_device **const device)
{
    return call(library().cubeb_stream_get_current_device, int{CUBEB_ERROR}, stm, device);
}

int cubeb_stream_device_destroy(cubeb_stream *stream, cubeb_device *devices)
{
    return call(library().cubeb_stream_device_destroy, int{CUBEB_ERROR}, stream, devices);
}

int cubeb_stream_register_device_changed_callback(
    cubeb_stream *stream, cubeb_device_changed_callback device_changed_callback)
{
    return call(library().cubeb_stream_register_device_changed_callback, int{CUBEB_ERROR}, stream,
                device_changed_callback);
}

void *cubeb_stream_user_ptr(cubeb_stream *stream)
{
    return call(library().cubeb_stream_user_ptr, static_cast<void *>(nullptr), stream);
}

int cubeb_enumerate_devices(cubeb *context, cubeb_device_type devtype,
                            cubeb_device_collection *collection)
{
    return call(library().cubeb_enumerate_devices, int{CUBEB_ERROR}, context, devtype, collection);
}

int cubeb_device_collection_destroy(cubeb *context, cubeb_device_collection *collection)
{
    return call(library().cubeb_device_collection_destroy, int{CUBEB_ERROR}, context, collection);
}

int cubeb_register_device_collection_changed(cubeb *context, cubeb_device_type devtype,
                                             cubeb_device_collection_changed_callback callback,
                                             void *user_ptr)
{
    return call(library().cubeb_register_device_collection_changed, int{CUBEB_ERROR}, context,
                devtype, callback, user_ptr);
}

int cubeb_set_log_callback(cubeb_log_level log_level, cubeb_log_callback log_callback)
{
    return call(library().cubeb_set_log_callback, int{CUBEB_ERROR}, log_level, log_callback);
}

} // extern "C"

// libzip, loaded on its first call. Only the ASiC containers use it, and
// loading it with its dependencies (libcrypto, bzip2, lzma) cost every
// process a part of its start-up, also one that never opens a container (a
// one-file signature); so the programs do not link it and these definitions
// of the functions the container code calls load the library once (dlopen,
// thread-safe) and forward to it. When the library cannot be loaded every
// call fails as libzip's own calls fail (a null source, archive or entry,
// -1), which the container code reports as an unreadable container.
//
// The file name is the library's soname, read at configuration time
// (SUITE_LIBZIP_SONAME).
#include <zip.h>

#include <dlfcn.h>

#include <cstdarg>
#include <cstring>

namespace {

void* zipLibrary()
{
  static void* const handle = ::dlopen(SUITE_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

// libzip's own definition of `name` (searched in the library and its
// dependencies only, never in this program), or null.
template <typename Fn>
Fn* resolve(const char* name)
{
  void* library = zipLibrary();
  return library != nullptr ? reinterpret_cast<Fn*>(::dlsym(library, name)) : nullptr;
}

// Records a missing library in an error record the caller passed.
void missing(zip_error_t* error)
{
  if (error != nullptr) {
    error->zip_err = ZIP_ER_INTERNAL;
    error->sys_err = 0;
  }
}

}  // namespace

// libzip's function of the same name as the enclosing definition, resolved
// once.
#define ZIP_REAL(name) static auto* const real = resolve<decltype(::name)>(#name)

extern "C" {

void zip_error_init(zip_error_t* error)
{
  ZIP_REAL(zip_error_init);
  if (real != nullptr)
    real(error);
  else
    std::memset(error, 0, sizeof *error);
}

void zip_error_fini(zip_error_t* error)
{
  ZIP_REAL(zip_error_fini);
  if (real != nullptr)
    real(error);
}

void zip_stat_init(zip_stat_t* st)
{
  ZIP_REAL(zip_stat_init);
  if (real != nullptr)
    real(st);
  else
    std::memset(st, 0, sizeof *st);
}

zip_source_t* zip_source_function_create(zip_source_callback callback, void* user, zip_error_t* error)
{
  ZIP_REAL(zip_source_function_create);
  if (real != nullptr)
    return real(callback, user, error);
  missing(error);
  return nullptr;
}

zip_source_t* zip_source_buffer_create(const void* data, zip_uint64_t length, int freep, zip_error_t* error)
{
  ZIP_REAL(zip_source_buffer_create);
  if (real != nullptr)
    return real(data, length, freep, error);
  missing(error);
  return nullptr;
}

zip_t* zip_open_from_source(zip_source_t* source, int flags, zip_error_t* error)
{
  ZIP_REAL(zip_open_from_source);
  if (real != nullptr)
    return real(source, flags, error);
  missing(error);
  return nullptr;
}

zip_source_t* zip_source_buffer(zip_t* archive, const void* data, zip_uint64_t length, int freep)
{
  ZIP_REAL(zip_source_buffer);
  return real != nullptr ? real(archive, data, length, freep) : nullptr;
}

void zip_source_keep(zip_source_t* source)
{
  ZIP_REAL(zip_source_keep);
  if (real != nullptr)
    real(source);
}

void zip_source_free(zip_source_t* source)
{
  ZIP_REAL(zip_source_free);
  if (real != nullptr)
    real(source);
}

int zip_source_open(zip_source_t* source)
{
  ZIP_REAL(zip_source_open);
  return real != nullptr ? real(source) : -1;
}

zip_int64_t zip_source_read(zip_source_t* source, void* data, zip_uint64_t length)
{
  ZIP_REAL(zip_source_read);
  return real != nullptr ? real(source, data, length) : -1;
}

int zip_source_close(zip_source_t* source)
{
  ZIP_REAL(zip_source_close);
  return real != nullptr ? real(source) : -1;
}

int zip_close(zip_t* archive)
{
  ZIP_REAL(zip_close);
  return real != nullptr ? real(archive) : -1;
}

void zip_discard(zip_t* archive)
{
  ZIP_REAL(zip_discard);
  if (real != nullptr)
    real(archive);
}

zip_int64_t zip_get_num_entries(zip_t* archive, zip_flags_t flags)
{
  ZIP_REAL(zip_get_num_entries);
  return real != nullptr ? real(archive, flags) : -1;
}

const char* zip_get_name(zip_t* archive, zip_uint64_t index, zip_flags_t flags)
{
  ZIP_REAL(zip_get_name);
  return real != nullptr ? real(archive, index, flags) : nullptr;
}

int zip_stat_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t* st)
{
  ZIP_REAL(zip_stat_index);
  return real != nullptr ? real(archive, index, flags, st) : -1;
}

zip_file_t* zip_fopen_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags)
{
  ZIP_REAL(zip_fopen_index);
  return real != nullptr ? real(archive, index, flags) : nullptr;
}

zip_int64_t zip_fread(zip_file_t* file, void* data, zip_uint64_t length)
{
  ZIP_REAL(zip_fread);
  return real != nullptr ? real(file, data, length) : -1;
}

int zip_fclose(zip_file_t* file)
{
  ZIP_REAL(zip_fclose);
  return real != nullptr ? real(file) : -1;
}

zip_int64_t zip_dir_add(zip_t* archive, const char* name, zip_flags_t flags)
{
  ZIP_REAL(zip_dir_add);
  return real != nullptr ? real(archive, name, flags) : -1;
}

zip_int64_t zip_file_add(zip_t* archive, const char* name, zip_source_t* source, zip_flags_t flags)
{
  ZIP_REAL(zip_file_add);
  return real != nullptr ? real(archive, name, source, flags) : -1;
}

int zip_set_file_compression(zip_t* archive, zip_uint64_t index, zip_int32_t method, zip_uint32_t flags)
{
  ZIP_REAL(zip_set_file_compression);
  return real != nullptr ? real(archive, index, method, flags) : -1;
}

// The bitmap of the commands listed, the list ended by -1: computed here as
// libzip computes it, since a variadic call cannot be passed on. va_start
// after an enum parameter: the enum has int's size, so the promotion the
// compiler warns of changes nothing (libzip's own definition does the same).
static_assert(sizeof(zip_source_cmd_t) == sizeof(int), "the enum argument promotes to int");
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif

zip_int64_t zip_source_make_command_bitmap(zip_source_cmd_t first, ...)
{
  zip_int64_t bitmap = ZIP_SOURCE_MAKE_COMMAND_BITMASK(first);
  va_list args;
  va_start(args, first);
  for (int cmd = va_arg(args, int); cmd >= 0; cmd = va_arg(args, int))
    bitmap |= ZIP_SOURCE_MAKE_COMMAND_BITMASK(cmd);
  va_end(args);
  return bitmap;
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

}  // extern "C"

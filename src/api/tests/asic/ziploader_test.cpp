// libzip comes in at the container code's first call, not when a program
// starts, and what is computed here instead of forwarded gives libzip's own
// answers.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <link.h>
#include <zip.h>

#include <cstring>
#include <string>

namespace {

// The path of the mapped libzip, empty when it is not mapped.
std::string libzipPath()
{
  std::string path;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "/libzip.so") != nullptr)
          *static_cast<std::string*>(data) = info->dlpi_name;
        return 0;
      },
      &path);
  return path;
}

// Read while the program starts, before any test can have called libzip.
const bool kMappedAtStart = !libzipPath().empty();

TEST(ZipLoader, LibzipIsMappedAtTheFirstCallAndNotBefore)
{
  EXPECT_FALSE(kMappedAtStart) << "libzip was mapped when the program started";
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create("", 0, 0, &error);
  ASSERT_NE(nullptr, source);
  EXPECT_FALSE(libzipPath().empty());
  // An empty buffer is no archive: libzip's own refusal comes back.
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (archive != nullptr)
    zip_discard(archive);
  else
    zip_source_free(source);
  zip_error_fini(&error);
}

// The command bitmap is built here (a variadic call cannot be passed on):
// the same bits as libzip's own function for the lists the callbacks give.
TEST(ZipLoader, CommandBitmapIsLibzipsOwn)
{
  zip_error_t error;
  zip_error_init(&error);  // loads the library
  zip_error_fini(&error);
  const std::string path = libzipPath();
  ASSERT_FALSE(path.empty());
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, library) << dlerror();
  using Bitmap = zip_int64_t (*)(zip_source_cmd_t, ...);
  auto own = reinterpret_cast<Bitmap>(dlsym(library, "zip_source_make_command_bitmap"));
  ASSERT_NE(nullptr, own);
  EXPECT_EQ(own(ZIP_SOURCE_STAT, -1), zip_source_make_command_bitmap(ZIP_SOURCE_STAT, -1));
  EXPECT_EQ(own(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
                ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1),
            zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                           ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                           ZIP_SOURCE_SUPPORTS, -1));
  EXPECT_EQ(own(ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE,
                ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, ZIP_SOURCE_GET_FILE_ATTRIBUTES,
                ZIP_SOURCE_ACCEPT_EMPTY, -1),
            zip_source_make_command_bitmap(ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                           ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                           ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE,
                                           ZIP_SOURCE_GET_FILE_ATTRIBUTES, ZIP_SOURCE_ACCEPT_EMPTY, -1));
  dlclose(library);
}

}  // namespace

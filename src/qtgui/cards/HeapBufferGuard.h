#pragma once
// Scope guard over a heap array that a device handed out: released with
// array delete when owned, and the pointer set to null in every case.
template <class T>
class HeapBufferGuard {
public:
  HeapBufferGuard(T** pointer, bool owns) : pointer_(pointer), owns_(owns) {}
  ~HeapBufferGuard()
  {
    if (pointer_ == nullptr)
      return;
    if (*pointer_ != nullptr && owns_)
      delete[] *pointer_;
    *pointer_ = nullptr;
  }
  HeapBufferGuard(const HeapBufferGuard&) = delete;
  HeapBufferGuard& operator=(const HeapBufferGuard&) = delete;

private:
  T** pointer_;
  bool owns_;
};

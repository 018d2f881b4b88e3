/* An empty library: stands for a libxml2 without the functions the core calls. */
int xmlload_empty_library;

// The unit that the libraries' shared precompiled header is built with (cmake/Quillory.cmake).

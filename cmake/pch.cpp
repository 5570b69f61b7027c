// The carrier of a set of precompiled headers that the libraries reuse.

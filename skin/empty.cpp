// The skin library is empty until the first skin file is added.

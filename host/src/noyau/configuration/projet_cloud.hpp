#pragma once

// The product's cloud project. Its sign-in domain, which the page frames (its own host under
// "firebaseapp.com"), and its default storage bucket, which holds the update manifest
// ("<project>.firebasestorage.app"), are both named after it: both are written from this one
// name so that they cannot point at two different projects. A macro, because both texts are
// compile-time literals built by concatenation.
#define VELMAR_PROJET_CLOUD "velmar"

/*
 * Defines a single numeric resource identifier, named in the Windows icon style.
 */
#pragma once
#define IDI_APP 101

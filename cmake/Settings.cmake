# The program's addresses, hosts and texts are constants fixed at build time.
# Override any of them with -D on the cmake command line.
set(VIDARNO_PRODUCT_WEB_HOST "www.vidarno.example" CACHE STRING "The product's web host (help and download pages)")
set(VIDARNO_PRODUCT_WEB_DOMAIN "vidarno.example" CACHE STRING "The product's web domain shown on the idle screen")
set(VIDARNO_FIRM_WEB_DOMAIN "lumetra.example" CACHE STRING "The firm's web domain (title of the information page)")
set(VIDARNO_FIRM_WEB_HOST "www.lumetra.example" CACHE STRING "The firm's web host (catalogue and cover images)")
set(VIDARNO_STREAMING_HOST "stream.lumetra.example" CACHE STRING "The streaming server's host")
set(VIDARNO_STREAM_SUFFIX "_high" CACHE STRING "The part of the streaming address between the id and .mov")
set(VIDARNO_SUPPORT_MAIL "support@vidarno.example" CACHE STRING "Where bug reports go")
set(VIDARNO_VERSION_TEXT "${PROJECT_VERSION}" CACHE STRING "The application's short version text")
# Test builds point the firm's host at a server the tests start on loopback.
set(VIDARNO_TEST_HTTP_PORT "18089" CACHE STRING "Loopback port of the test HTTP server")

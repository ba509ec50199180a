<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>Application</name>
    <message>
        <source>Unknown exception</source>
        <translation>Excepción desconocida</translation>
    </message>
    <message>
        <source>Not enough timers available</source>
        <translation>No hay suficientes temporizadores disponibles</translation>
    </message>
</context>
<context>
    <name>Files</name>
    <message>
        <source>The file &quot;%s&quot; has changed since its picture was added</source>
        <translation>El archivo &quot;%s&quot; ha cambiado desde que se añadió su imagen</translation>
    </message>
    <message>
        <source>The file &quot;%s&quot; changed while it was read</source>
        <translation>El archivo &quot;%s&quot; cambió mientras se leía</translation>
    </message>
    <message>
        <source>Cannot open file &quot;%s&quot;. %s</source>
        <translation>No se puede abrir el archivo &quot;%s&quot;. %s</translation>
    </message>
    <message>
        <source>Not a local file</source>
        <translation>No es un archivo local</translation>
    </message>
    <message>
        <source>Not a regular file</source>
        <translation>No es un archivo normal</translation>
    </message>
    <message>
        <source>File too large</source>
        <translation>El archivo es demasiado grande</translation>
    </message>
    <message>
        <source>Cannot read file &quot;%s&quot;. %s</source>
        <translation>No se puede leer el archivo &quot;%s&quot;. %s</translation>
    </message>
    <message>
        <source>Reading file &quot;%s&quot; was cancelled</source>
        <translation>Se canceló la lectura del archivo &quot;%s&quot;</translation>
    </message>
    <message>
        <source>Cannot read file &quot;%s&quot;: no progress for %d s</source>
        <translation>No se puede leer el archivo &quot;%s&quot;: no avanza desde hace %d s</translation>
    </message>
</context>
<context>
    <name>Intake</name>
    <message>
        <source>Cannot add &quot;%s&quot; while other pictures are being added</source>
        <translation>No se puede añadir &quot;%s&quot; mientras se añaden otras imágenes</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Loading pictures…
Found: %d    Added: %d
%s</source>
        <translation>Cargando imágenes…
Encontradas: %d    Añadidas: %d
%s</translation>
    </message>
    <message>
        <source>Cannot add &quot;%s&quot;: %s</source>
        <translation>No se puede añadir &quot;%s&quot;: %s</translation>
    </message>
    <message>
        <source>%d files could not be added:</source>
        <translation>No se pudieron añadir %d archivos:</translation>
    </message>
    <message>
        <source>and %d more, listed in the details</source>
        <translation>y %d más, enumerados en los detalles</translation>
    </message>
    <message>
        <source>The folder&apos;s path is too long to open</source>
        <translation>La ruta de la carpeta es demasiado larga para abrirla</translation>
    </message>
    <message>
        <source>Cannot list the folder. %s</source>
        <translation>No se puede leer el contenido de la carpeta. %s</translation>
    </message>
    <message>
        <source>Adding &quot;%s&quot; was cancelled</source>
        <translation>Se canceló la adición de &quot;%s&quot;</translation>
    </message>
    <message>
        <source>Thumbnails made: %d of %d</source>
        <translation>Miniaturas hechas: %d de %d</translation>
    </message>
</context>
<context>
    <name>MessageDlg</name>
    <message>
        <source>Warning</source>
        <translation>Advertencia</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Información</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Confirmar</translation>
    </message>
</context>
<context>
    <name>Pictures</name>
    <message>
        <source>BMP file is truncated</source>
        <translation>El archivo BMP está truncado</translation>
    </message>
    <message>
        <source>ICO file is truncated</source>
        <translation>El archivo ICO está truncado</translation>
    </message>
    <message>
        <source>Invalid ICO image</source>
        <translation>Imagen ICO no válida</translation>
    </message>
    <message>
        <source>Invalid BMP image</source>
        <translation>Imagen BMP no válida</translation>
    </message>
    <message>
        <source>ICO image is larger than its directory entry says</source>
        <translation>La imagen ICO es mayor de lo que indica su entrada de directorio</translation>
    </message>
    <message>
        <source>ICO file holds no image</source>
        <translation>El archivo ICO no contiene ninguna imagen</translation>
    </message>
    <message>
        <source>JPEG header is truncated</source>
        <translation>La cabecera JPEG está truncada</translation>
    </message>
    <message>
        <source>JPEG header is corrupt</source>
        <translation>La cabecera JPEG está dañada</translation>
    </message>
    <message>
        <source>Invalid JPEG image</source>
        <translation>Imagen JPEG no válida</translation>
    </message>
    <message>
        <source>Out of system resources</source>
        <translation>Recursos del sistema agotados</translation>
    </message>
    <message>
        <source>The thumbnail is not of its stated size</source>
        <translation>La miniatura no tiene el tamaño que declara</translation>
    </message>
    <message>
        <source>JPEG Image File</source>
        <translation>Archivo de imagen JPEG</translation>
    </message>
    <message>
        <source>Bitmaps</source>
        <translation>Mapas de bits</translation>
    </message>
    <message>
        <source>Icons</source>
        <translation>Iconos</translation>
    </message>
    <message>
        <source>Enhanced Metafiles</source>
        <translation>Metarchivos mejorados</translation>
    </message>
    <message>
        <source>Metafiles</source>
        <translation>Metarchivos</translation>
    </message>
    <message>
        <source>Portable Network Graphics</source>
        <translation>Gráficos de red portátiles</translation>
    </message>
    <message>
        <source>GIF Image</source>
        <translation>Imagen GIF</translation>
    </message>
    <message>
        <source>WebP Image</source>
        <translation>Imagen WebP</translation>
    </message>
    <message>
        <source>TIFF Image</source>
        <translation>Imagen TIFF</translation>
    </message>
    <message>
        <source>All (%s)|%s</source>
        <translation>Todas (%s)|%s</translation>
    </message>
    <message>
        <source>BMP header overlaps its pixel data (header ends at %1, pixels start at %2)</source>
        <translation>La cabecera BMP se solapa con sus píxeles (la cabecera termina en %1, los píxeles empiezan en %2)</translation>
    </message>
    <message>
        <source>Invalid ICO image bit count (%1)</source>
        <translation>Número de bits de imagen ICO no válido (%1)</translation>
    </message>
    <message>
        <source>Invalid %1 image size %2</source>
        <translation>Tamaño de imagen %1 no válido %2</translation>
    </message>
    <message>
        <source>%1 image too large %2</source>
        <translation>Imagen %1 demasiado grande %2</translation>
    </message>
    <message>
        <source>Not enough memory to decode a JPEG image %1</source>
        <translation>No hay memoria suficiente para decodificar una imagen JPEG %1</translation>
    </message>
    <message>
        <source>Invalid %1 image</source>
        <translation>Imagen %1 no válida</translation>
    </message>
    <message>
        <source>%1 file is truncated</source>
        <translation>El archivo %1 está truncado</translation>
    </message>
    <message>
        <source>%1 image too large to decode %2</source>
        <translation>Imagen %1 demasiado grande para decodificarla %2</translation>
    </message>
    <message>
        <source>%1 image data is corrupt</source>
        <translation>Los datos de la imagen %1 están dañados</translation>
    </message>
    <message>
        <source>Invalid %1 file</source>
        <translation>Archivo %1 no válido</translation>
    </message>
    <message>
        <source>%1 conversion failed: %2</source>
        <translation>Falló la conversión de %1: %2</translation>
    </message>
    <message>
        <source>Not enough memory for a picture %1</source>
        <translation>No hay memoria suficiente para una imagen %1</translation>
    </message>
    <message>
        <source>Not enough memory to read a %1 image</source>
        <translation>No hay memoria suficiente para leer una imagen %1</translation>
    </message>
    <message>
        <source>the image data ends before the picture is full</source>
        <translation>los datos de la imagen terminan antes de completarla</translation>
    </message>
    <message>
        <source>HEIF image has malformed boxes</source>
        <translation>La imagen HEIF tiene cajas mal formadas</translation>
    </message>
    <message>
        <source>%1 image is invalid: %2</source>
        <translation>La imagen %1 no es válida: %2</translation>
    </message>
    <message>
        <source>%1 image declares a picture larger than itself %2</source>
        <translation>La imagen %1 declara un dibujo mayor que ella misma %2</translation>
    </message>
    <message>
        <source>%1 image is damaged: %2</source>
        <translation>La imagen %1 está dañada: %2</translation>
    </message>
    <message>
        <source>%1 image is invalid or damaged</source>
        <translation>La imagen %1 no es válida o está dañada</translation>
    </message>
    <message>
        <source>%1 image has no frame</source>
        <translation>La imagen %1 no tiene ningún fotograma</translation>
    </message>
    <message>
        <source>Camera raw file&apos;s preview is damaged: %1</source>
        <translation>La vista previa del archivo raw de cámara está dañada: %1</translation>
    </message>
    <message>
        <source>%1 images are not supported in this build</source>
        <translation>Esta compilación no admite imágenes %1</translation>
    </message>
    <message>
        <source>TIFF image of a kind that cannot be read: %1</source>
        <translation>Imagen TIFF de un tipo que no se puede leer: %1</translation>
    </message>
    <message>
        <source>TIFF image has strips or tiles too large to decode %1</source>
        <translation>La imagen TIFF tiene franjas o mosaicos demasiado grandes para decodificar %1</translation>
    </message>
    <message>
        <source>WebP images cannot be read: the library does not match its headers</source>
        <translation>No se pueden leer imágenes WebP: la biblioteca no coincide con sus cabeceras</translation>
    </message>
    <message>
        <source>the frame&apos;s bitstream is not of the frame&apos;s size</source>
        <translation>el flujo de bits del fotograma no tiene el tamaño del fotograma</translation>
    </message>
    <message>
        <source>HEIF Image</source>
        <translation>Imagen HEIF</translation>
    </message>
    <message>
        <source>AVIF Image</source>
        <translation>Imagen AVIF</translation>
    </message>
    <message>
        <source>JPEG XL Image</source>
        <translation>Imagen JPEG XL</translation>
    </message>
    <message>
        <source>Camera Raw Image</source>
        <translation>Imagen raw de cámara</translation>
    </message>
    <message>
        <source>Camera raw file conversion failed: %1</source>
        <translation>Falló la conversión del archivo raw de cámara: %1</translation>
    </message>
    <message>
        <source>Camera raw file is not readable or not a camera raw file</source>
        <translation>El archivo raw de cámara no se puede leer o no es un archivo raw de cámara</translation>
    </message>
    <message>
        <source>Camera raw file has no embedded preview</source>
        <translation>El archivo raw de cámara no tiene ninguna vista previa incrustada</translation>
    </message>
    <message>
        <source>Camera raw file&apos;s preview is cut short</source>
        <translation>La vista previa del archivo raw de cámara está cortada</translation>
    </message>
    <message>
        <source>Camera raw file has no JPEG preview</source>
        <translation>El archivo raw de cámara no tiene ninguna vista previa JPEG</translation>
    </message>
    <message>
        <source>Camera raw file needs more memory than its reader may take</source>
        <translation>El archivo raw de cámara necesita más memoria de la que puede usar su lector</translation>
    </message>
</context>
<context>
    <name>Sandbox</name>
    <message>
        <source>helper timed out after %1 ms</source>
        <translation>el programa auxiliar agotó su tiempo tras %1 ms</translation>
    </message>
    <message>
        <source>helper output exceeds %1 bytes</source>
        <translation>la salida del programa auxiliar supera los %1 bytes</translation>
    </message>
    <message>
        <source>helper exceeded its CPU time limit</source>
        <translation>el programa auxiliar superó su límite de tiempo de CPU</translation>
    </message>
    <message>
        <source>helper crashed (signal %1)</source>
        <translation>el programa auxiliar terminó de forma anormal (señal %1)</translation>
    </message>
    <message>
        <source>helper failed (exit status %1)</source>
        <translation>el programa auxiliar falló (estado de salida %1)</translation>
    </message>
    <message>
        <source>helper answered nonsense</source>
        <translation>el programa auxiliar respondió algo sin sentido</translation>
    </message>
    <message>
        <source>cannot start %1</source>
        <translation>no se puede iniciar %1</translation>
    </message>
    <message>
        <source>cannot collect %1</source>
        <translation>no se puede recoger %1</translation>
    </message>
</context>
</TS>

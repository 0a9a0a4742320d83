import { offer_file_download } from '../../host/downloads';

// Offers a text as a downloaded file through a temporary link, released after 60 seconds.
export function download_text_file(text: string, file_name: string, type: string): void {
  offer_file_download([text], type, file_name, 60_000);
}

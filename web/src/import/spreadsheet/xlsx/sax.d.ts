// The part of the `sax` package's interface that the workbook reader uses.
declare module 'sax' {
  export interface SaxTag {
    name: string;
    attributes: Record<string, string>;
    isSelfClosing: boolean;
  }

  export interface SaxOptions {
    trim?: boolean;
    normalize?: boolean;
    position?: boolean;
    strictEntities?: boolean;
  }

  export interface SaxParser {
    onopentag: ((tag: SaxTag) => void) | null;
    onclosetag: ((name: string) => void) | null;
    ontext: ((text: string) => void) | null;
    oncdata: ((text: string) => void) | null;
    ondoctype: ((doctype: string) => void) | null;
    onerror: ((error: Error) => void) | null;
    write(chunk: string): SaxParser;
    close(): SaxParser;
  }

  export function parser(strict: boolean, options?: SaxOptions): SaxParser;

  const sax: { parser: typeof parser };
  export default sax;
}

import "vitest";

declare module "vitest" {
    export interface ProvidedContext {
        pageBase: string;
        bundleDir: string;
        browserWs: string;
    }
}
